#include "client/ClientUnit.h"

#include "platform/Runtime.h"

namespace quill {

int initialiseClientUnit() {
  static OnceFlag once;
  if (!once.enter()) {
    return 0;
  }
  // The client has nothing to set up of its own, and main has started the
  // platform before any unit runs.
  return 0;
}

}  // namespace quill

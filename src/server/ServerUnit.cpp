#include "server/ServerUnit.h"

#include "platform/Runtime.h"

namespace quill {

int initialiseServerUnit() {
  static OnceFlag once;
  if (!once.enter()) {
    return 0;
  }
  startPlatform();
  return 0;
}

}  // namespace quill

/*
 * Runs the platform start-up on the first call; later calls just return 0.
 */
#include "client/ClientUnit.h"

#include "platform/Runtime.h"

namespace quill {

int initialiseClientUnit() {
  static OnceFlag once;
  if (!once.enter()) {
    return 0;
  }
  startPlatform();
  return 0;
}

}  // namespace quill

/*
 * A static flag lets only the first call start the units and the menu; later calls return 0
 * straight away.
 */
#include "app/MainUnit.h"

#include "app/TMain.h"
#include "client/ClientUnit.h"
#include "platform/Console.h"
#include "platform/Runtime.h"
#include "server/ServerUnit.h"

namespace quill {

int initialiseMainUnit() {
  static OnceFlag once;
  if (!once.enter()) {
    return 0;
  }
  initialiseServerUnit();
  initialiseClientUnit();
  TMain{processConsole()};
  return 0;
}

}  // namespace quill

#include "server/ServerUnit.h"

#include <memory>

#include "platform/Runtime.h"

namespace quill {

namespace {

std::shared_ptr<UserRegistry> registry;

}  // namespace

int initialiseServerUnit() {
  static OnceFlag once;
  if (!once.enter()) {
    return 0;
  }
  if (!registry) {
    registry = std::make_shared<UserRegistry>();
  }
  return 0;
}

UserRegistry& userRegistry() {
  initialiseServerUnit();
  return *registry;
}

}  // namespace quill

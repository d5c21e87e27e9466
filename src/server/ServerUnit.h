#pragma once

#include "server/TUser.h"

namespace quill {

// The server unit's start-up step, guarded by its once-flag: it creates the
// process-wide user registry.
int initialiseServerUnit();

// The process-wide user registry; exists once the server unit has started.
UserRegistry& userRegistry();

}  // namespace quill

#pragma once

namespace quill {

// The server unit's start-up step, guarded by its once-flag.
int initialiseServerUnit();

}  // namespace quill

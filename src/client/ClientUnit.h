#pragma once

namespace quill {

// The client unit's start-up step, guarded by its once-flag.
int initialiseClientUnit();

}  // namespace quill

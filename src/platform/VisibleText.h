#pragma once

#include "platform/Text.h"

namespace quill {

// Text that came from the network as it may be shown on a terminal: every
// control character but TAB becomes a visible stand-in, so that no peer can
// move the cursor, clear or retitle the screen, ring the bell or forge a line.
//
//   U+0000-U+001F (not TAB)  the Control Picture U+2400 + c ("␀" ... "␟")
//   U+007F                   "␡" (U+2421)
//   U+0080-U+009F            "␛" (U+241B) then U+0040 + (c - U+0080): the
//                            control's seven-bit form, ESC Fe (CSI is "␛[")
//
// Every other character stays as it is, so text without controls comes back
// unchanged.
Text visibleText(TextView text);

}  // namespace quill

#pragma once

namespace quill {

// The program's one entry from start-up: the server and client units, then
// one TMain. Returns the exit code once the menu has ended.
int initialiseMainUnit();

}  // namespace quill

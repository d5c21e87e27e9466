#pragma once

namespace quill {

// A unit's once-flag: the first enter() returns true, every later one false.
// The flag is set before the unit's body runs, so a call made from inside
// that body returns at once.
class OnceFlag {
 public:
  bool enter() {
    if (set_) {
      return false;
    }
    set_ = true;
    return true;
  }

 private:
  bool set_ = false;
};

// Process start-up of the platform: last-resort signal reports, SIGPIPE and
// SIGXFSZ ignored, the open-descriptor limit raised to its hard limit. main
// calls it before any unit's initialiser, and it is the one caller: the units
// keep their once-flags but leave the platform to it. Runs once.
void startPlatform();

void sleepMilliseconds(int milliseconds);

// The exit code of a program ended by an error that nothing handled; the
// system shows it as 255.
inline constexpr int kUnhandledErrorExitCode = -1;

// Writes the error text to standard error with no line break.
void reportUnhandledError(const char* text);

}  // namespace quill

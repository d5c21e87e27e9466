#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace quill::test {

// User plus system CPU time of a process so far, in seconds; nullopt once the
// process has gone, and its /proc entry with it.
std::optional<double> cpuSecondsIfRunning(pid_t pid);

// The same for a process that must still be running: a gone one fails the
// test and reads as 0 s, instead of throwing out of it.
double cpuSeconds(pid_t pid);

// A field of /proc/PID/status in KiB (e.g. "VmHWM", "VmRSS"); 0 if missing.
std::size_t statusKib(pid_t pid, const char* field);

// Voluntary plus involuntary context switches of a process's main thread.
std::size_t contextSwitches(pid_t pid);

// The number of open descriptors of a process.
std::size_t openDescriptors(pid_t pid);

}  // namespace quill::test

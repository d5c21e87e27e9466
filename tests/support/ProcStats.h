#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quill::test {

// User plus system CPU time of a process so far, in seconds.
double cpuSeconds(pid_t pid);

// A field of /proc/PID/status in KiB (e.g. "VmHWM", "VmRSS"); 0 if missing.
std::size_t statusKib(pid_t pid, const char* field);

// Voluntary plus involuntary context switches of a process's main thread.
std::size_t contextSwitches(pid_t pid);

// The number of open descriptors of a process.
std::size_t openDescriptors(pid_t pid);

}  // namespace quill::test

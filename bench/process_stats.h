#pragma once
// What a running program has used so far, read from /proc: its processor
// time and its wake-ups over all its threads, and its peak resident memory.
#include <sys/types.h>

#include <chrono>

namespace quorlen::bench {

// Processor time of every thread of the process; raises std::runtime_error
// when the process cannot be read.
std::chrono::nanoseconds ProcessCpuTime(pid_t pid);
// Voluntary context switches of every thread of the process so far: each is
// a wake-up after a wait. Raises std::runtime_error likewise.
long long VoluntarySwitches(pid_t pid);
// Peak resident set ("VmHWM") in kB; raises std::runtime_error likewise.
long PeakResidentKb(pid_t pid);

}  // namespace quorlen::bench

#pragma once
// What a running program has used so far, read from /proc: its processor
// time over all its threads and its peak resident memory.
#include <sys/types.h>

#include <chrono>

namespace quorlen::bench {

// Processor time of every thread of the process; raises std::runtime_error
// when the process cannot be read.
std::chrono::nanoseconds ProcessCpuTime(pid_t pid);
// Peak resident set ("VmHWM") in kB; raises std::runtime_error likewise.
long PeakResidentKb(pid_t pid);

}  // namespace quorlen::bench

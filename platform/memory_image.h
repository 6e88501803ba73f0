#pragma once
// No image of this process's memory outlives an abnormal end of it. The
// kernel writes a core file, or hands the image to the machine's core-dump
// handler (systemd-coredump, a distribution's crash reporter), when a signal
// ends a process whose core limit allows it; a program that holds card
// numbers or the card-data key must never allow it.
#include <string>

namespace quorlen {

// The step right after the core limit is set, where a test may stop the
// program (test_stop_point.h) to look at it and end it.
inline constexpr const char* kStepMemoryImageClosed = "memory-image-closed";

// Sets this process's core limit to nothing, soft and hard alike, so that
// neither it, a library, a child nor a handler can raise it again. With
// `undumpable`, also marks the process so that the kernel dumps it to no
// handler at all and no other process of its user (only root) may read its
// memory or its environment, attach to it with ptrace or look at its
// descriptors; its status and stat stay readable to all (the mark is taken
// all the same when the limit cannot be set). "" when the limit is nothing;
// otherwise why it is not.
std::string KeepNoMemoryImage(bool undumpable);

}  // namespace quorlen

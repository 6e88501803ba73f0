/*
 * Marks the running program as one that leaves no memory image, and carries on after printing any
 * problem.
 */
#include "common/system/memory_image_programs.h"

#include <string>

#include "common/system/program_start.h"
#include "platform/memory_image.h"

namespace quorlen {

void LeaveNoMemoryImage(const TProgramMemoryRow& row) {
  if (const std::string problem = KeepNoMemoryImage(true); !problem.empty()) {
    SayOnStandardError(row.program, problem);
  }
}

}  // namespace quorlen

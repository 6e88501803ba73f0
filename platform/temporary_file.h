#pragma once
// The new file WriteFileAtomic (safe_file.h) writes before it renames it, for
// a writer whose bytes come a piece at a time (a copy of any size).
#include <string>

#include "platform/safe_file.h"

namespace quorlen {

// Created exclusively, never through a link, with `mode`, under an
// unforeseeable hidden name in the folder of `path` (IsInterruptedWriteName),
// given in `temporary`. The writer syncs and closes it, then renames it over
// `path`, or unlinks it. -1 with errno when it cannot be made.
[[nodiscard]] int CreateTemporaryBeside(const std::string& path, const TFileMode& mode, std::string& temporary);

}  // namespace quorlen

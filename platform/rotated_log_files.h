#pragma once
// Log files moved aside once they have grown past their bound, and the
// newest of them kept: the server's trace and the audit's own file name and
// keep theirs alike.
#include <cstddef>
#include <string>

namespace quorlen {

// `file` followed by " mm-dd-yyyy hh-nn-ss.log" (" (2)" and so on before
// ".log" when a file of that name is already there): a name that never
// replaces an earlier file moved aside in the same second.
std::string RotatedLogName(const std::string& file);

// Removes all but the `keep` newest files moved aside from the log file
// `file` (a path on this machine), newest by the time in their names.
void RemoveOldRotatedFiles(const std::string& file, std::size_t keep);

}  // namespace quorlen

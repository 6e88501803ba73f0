#pragma once
// The terminal's pick lists "Zipcode.dat" and "Clerk.dat" of the
// installation folder: one value a line, CR LF, read and written whole.
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kZipListFile = "Zipcode.dat";
inline constexpr const char* kClerkListFile = "Clerk.dat";

// The list's path in the installation folder.
std::string PickListPath(const std::string& file);

// The lines of the file; a missing or unreadable file gives an empty list.
std::vector<std::string> LoadPickList(const std::string& path);

// Writes the whole list, replacing the file; false when it cannot be written
// (the old file then stays as it was).
[[nodiscard]] bool SavePickList(const std::string& path, const std::vector<std::string>& list);

}  // namespace quorlen

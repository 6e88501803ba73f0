/*
 * Reads and writes a list as one block of text, a value a line. Loading splits at LF and drops a
 * CR before it, so files with either line end are accepted; saving always writes CR LF.
 */
#include "terminal/shell/pick_lists.h"

#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

std::string PickListPath(const std::string& file) { return MapPath(JoinPath(InstallDir(), file)); }

std::vector<std::string> LoadPickList(const std::string& path) {
  std::vector<std::string> list;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return list;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines are kept as empty entries, but a line end at the close of the file adds none:
    // "A\r\n\r\nB\r\n" gives "A", "" and "B".
    list.push_back(std::move(line));
    start = end + 1;
  }
  return list;
}

bool SavePickList(const std::string& path, const std::vector<std::string>& list) {
  std::string bytes;
  for (const std::string& line : list) bytes += line + "\r\n";
  return WriteFileAtomic(path, bytes);
}

}  // namespace quorlen

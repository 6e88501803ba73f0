/*
 * Names a log file that is being moved aside and later thins out such files, using the name alone
 * as the record of age. RotatedLogName stamps the local time into a name not yet taken;
 * RemoveOldRotatedFiles lists the log's folder, turns each name back into a sortable key and
 * deletes the oldest. The stamp's layout is written in both the naming and the parsing code, so
 * the two must change together.
 */
#include "platform/rotated_log_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

namespace {

// lstat looks at the entry itself, so even a dangling link counts as taken.
bool PathTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Year, month, day, hour, minute, second and number of a name that
// RotatedLogName gave for `base`, so that the keys sort oldest first.
using TRotatedKey = std::array<int, 7>;

bool ParseRotatedName(const std::string& name, const std::string& base, TRotatedKey& key) {
  const std::string prefix = base + " ";
  static const std::string kStamp = "00-00-0000 00-00-00";
  if (name.size() < prefix.size() + kStamp.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string stamp = name.substr(prefix.size(), kStamp.size());
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == '0' ? !IsDigit(stamp[i]) : stamp[i] != kStamp[i]) return false;
  }
  const std::string rest = name.substr(prefix.size() + kStamp.size());
  // The first file of a second has no suffix and counts as 1, so it sorts before " (2)".
  int number = 1;
  if (rest != ".log") {
    if (rest.size() < 7 || rest.compare(0, 2, " (") != 0 || rest.compare(rest.size() - 5, 5, ").log") != 0) {
      return false;
    }
    const std::string digits = rest.substr(2, rest.size() - 7);
    // Six digits at most keep std::stoi within int.
    if (!AllDigits(digits) || digits.size() > 6) return false;
    number = std::stoi(digits);
  }
  const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(stamp.substr(at, length)); };
  // "x 03-09-2024 14-05-07 (2).log" gives {2024, 3, 9, 14, 5, 7, 2}: the year moves to the front.
  key = {field(6, 4), field(0, 2), field(3, 2), field(11, 2), field(14, 2), field(17, 2), number};
  return true;
}

}  // namespace

std::string RotatedLogName(const std::string& file) {
  const std::string stamped = file + FormatDateTime(" mm-dd-yyyy hh-nn-ss", LocalNow());
  std::string name = stamped + ".log";
  for (int n = 2; PathTaken(name); ++n) name = stamped + " (" + std::to_string(n) + ").log";
  return name;
}

void RemoveOldRotatedFiles(const std::string& file, std::size_t keep) try {
  const std::filesystem::path path(file);
  const std::string base = path.filename().string();
  std::vector<std::pair<TRotatedKey, std::filesystem::path>> rotated;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    TRotatedKey key{};
    if (entry.is_regular_file(error) && ParseRotatedName(entry.path().filename().string(), base, key)) {
      rotated.emplace_back(key, entry.path());
    }
  }
  if (rotated.size() <= keep) return;
  std::sort(rotated.begin(), rotated.end());
  // With five files and keep 3, indexes 0 and 1 go; a failed removal doesn't stop the rest.
  for (std::size_t i = 0; i + keep < rotated.size(); ++i) std::filesystem::remove(rotated[i].second, error);
} catch (...) {
  // A folder that cannot be listed keeps its files; the log goes on.
}

}  // namespace quorlen

#include "server/shell/stale_request_files.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/transact_log.h"
#include "platform/clock.h"
#include "platform/system_root.h"

namespace quorlen {

namespace fs = std::filesystem;

namespace {

bool IsStaleRequest(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  for (const std::string& candidate : StaleRequestExtensions()) {
    if (::strcasecmp(candidate.c_str(), extension.c_str()) == 0) return true;
  }
  return false;
}

std::string FreeName(const fs::path& folder, const std::string& name) {
  if (!fs::exists(folder / name)) return (folder / name).string();
  const std::size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    const fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!fs::exists(candidate)) return candidate.string();
  }
}

bool MoveFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  // Another file system: copy, then remove the original.
  std::error_code error;
  if (!fs::copy_file(from, to, error)) return false;
  fs::remove(from, error);
  return !error;
}

}  // namespace

const std::vector<std::string>& StaleRequestExtensions() {
  static const std::vector<std::string> extensions = {"req", "hld", "ans", "inp", "pro", "out",
                                                      "qvxmlreq", "qvxmlhld", "qvxmlans", "qvr", "qva", "QVHLD"};
  return extensions;
}

int MoveStaleRequestFiles(const std::vector<std::string>& folders, const std::string& historyFolder) {
  int moved = 0;
  std::string target;
  for (const std::string& folder : folders) {
    const std::string mapped = MapPath(folder);
    std::error_code error;
    if (folder.empty() || !fs::is_directory(mapped, error)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(mapped, error)) {
      if (entry.is_regular_file(error) && IsStaleRequest(entry.path().filename().string())) {
        files.push_back(entry.path());
      }
    }
    for (const fs::path& file : files) {
      if (target.empty()) {
        target = JoinPath(MapPath(historyFolder),
                          "Left at start-up " + FormatDateTime("yyyy-mm-dd hh-nn-ss", LocalNow()));
        ForceDirectories(target, 0700);
      }
      const std::string destination = FreeName(target, file.filename().string());
      if (MoveFile(file.string(), destination)) {
        ++moved;
        TransactLog(false, 0, "Request file left from the last run moved: " + file.string() + " to " + destination);
      } else {
        TransactLog(true, 0, "ERROR: MoveStaleRequestFiles- cannot move " + file.string() + " to " + destination);
      }
    }
  }
  return moved;
}

}  // namespace quorlen

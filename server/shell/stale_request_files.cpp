/*
 * Moves request, hold and answer files left in the transaction folders to a set-aside folder. Each
 * folder is listed first; then interrupted requests go with their partial answers, then the rest.
 * Both passes share one set of moved paths, which keeps a file from being moved twice and supplies
 * the count returned. Nothing here tells a leftover from a live request, so this has to run before
 * new requests are taken. A file that cannot be moved is logged and left where it is.
 */
#include "server/shell/stale_request_files.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/set_aside_folder.h"

namespace quorlen {

namespace fs = std::filesystem;

namespace {

using TContent = TSetAsideFolder::TContent;

// The content goes to TSetAsideFolder with the file, so a new extension needs the right one:
// Request wherever full card numbers may occur.
struct TStaleKind {
  const char* extension;
  TContent content;
};

// Compared without case. Requests and hold files may hold card numbers;
// answers (".qvh" the temporary one) hold masked numbers only.
constexpr TStaleKind kStaleKinds[] = {
    {"req", TContent::Request},      {"hld", TContent::Request},      {"ans", TContent::Answer},
    {"inp", TContent::Request},      {"pro", TContent::Request},      {"out", TContent::Answer},
    {"qvxmlreq", TContent::Request}, {"qvxmlhld", TContent::Request}, {"qvxmlans", TContent::Answer},
    {"qvr", TContent::Request},      {"qva", TContent::Answer},       {"qvhld", TContent::Request},
    {"qvh", TContent::Answer},
};

// Only the last extension counts: "a.req.bak" is no match, while "a.ans.REQ" is a request. Null
// means that the file is not the server's; otherwise the result points into the static table.
const TStaleKind* StaleKindOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return nullptr;
  const std::string extension = name.substr(dot + 1);
  for (const TStaleKind& kind : kStaleKinds) {
    if (::strcasecmp(kind.extension, extension.c_str()) == 0) return &kind;
  }
  return nullptr;
}

// lstat looks at the link itself, where stat would describe its target. A path that cannot be
// examined counts as no link.
bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Files and links; a folder or a FIFO of such a name is none of the server's.
bool IsFileOrLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// The interrupted request, its trace (an error line of the log view) and its audit entry.
void ReportInterrupted(const THeldRequest& held, const std::string& folder) {
  const std::string text = "Request file " + held.requestPath + " was interrupted: " + std::to_string(held.answered) +
                           " of " + std::to_string(held.total) +
                           " lines were answered before the server stopped; see " + folder;
  TransactLog(true, 0, text);
  // The audit log may be absent; the trace above is written either way.
  if (TSysEventLog* audit = SysEventLog()) {
    // The path without its extension: "/tx/a.req" is entered as "/tx/a".
    const std::string location = held.requestPath.substr(0, held.requestPath.find_last_of('.'));
    audit->LogTransactionEvent("", "Request file", text, location, -1);
  }
}

// One object serves all folders of a start-up, so the moved paths and the count run across them.
class TStaleFiles {
 public:
  explicit TStaleFiles(const std::string& historyFolder) : aside_(historyFolder, "Left at start-up") {}

  void Folder(const std::string& mapped) {
    std::error_code error;
    // Names are collected before anything moves, because changing a folder during its iteration
    // leaves open which entries are still seen. A folder that cannot be opened yields none.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(mapped, error)) {
      const std::string name = entry.path().filename().string();
      // A hidden name is a file its client is still writing, to be renamed
      // into place: the request queue leaves it alone, and so does this.
      if (name[0] == '.') continue;
      if (StaleKindOf(name) != nullptr && IsFileOrLink(entry.path())) files.push_back(entry.path().string());
    }
    // Folder order is unspecified; sorting makes the order of moves and log lines repeatable.
    std::sort(files.begin(), files.end());
    // The requests a crash interrupted first, each with its partial answer.
    for (const std::string& file : files) {
      // A link is not examined as a held request; the second pass moves it aside as a link.
      if (!IsLink(file)) Interrupted(file);
    }
    for (const std::string& file : files) {
      // The kind cannot be null here, since only names with a known kind were collected.
      if (!moved_.count(file)) Move(file, StaleKindOf(fs::path(file).filename().string())->content);
    }
  }

  int Moved() const { return static_cast<int>(moved_.size()); }

 private:
  // Called for every collected file that is no link; DescribeHeldRequest returns false for those
  // that hold no interrupted request. If it throws, the file is still moved by the second pass.
  void Interrupted(const std::string& hold) {
    THeldRequest held;
    try {
      if (!TQVTranFile::DescribeHeldRequest(hold, held)) return;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
      return;
    }
    // The hold file goes first: if it cannot be moved, nothing is reported and its partial answer
    // is left to the second pass. A failed move of the answer does not stop the report.
    if (!Move(hold, TContent::Request)) return;
    if (!held.journalPath.empty()) Move(held.journalPath, TContent::Answer);
    ReportInterrupted(held, aside_.Path());
  }

  bool Move(const std::string& file, TContent content) {
    // A path already moved counts as success, as with a partial answer that went along with its
    // request.
    if (moved_.count(file)) return true;
    // Has to be found out before the move, after which the old path no longer exists.
    const bool link = IsLink(file);
    try {
      const std::string destination = aside_.Move(file, content);
      // Recorded only after a successful move, so a failed hold file is not counted and gets
      // another try in the second pass.
      moved_.insert(file);
      TransactLog(link, 0,
                  link ? "Request file " + file + " is a link, which is not followed; moved aside to " + destination
                       : "Request file left from the last run moved: " + file + " to " + destination);
      return true;
    } catch (const std::exception& e) {
      TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
      return false;
    }
  }

  TSetAsideFolder aside_;
  // The old paths of the files, not their destinations.
  std::set<std::string> moved_;
};

}  // namespace

int MoveStaleRequestFiles(const std::vector<std::string>& folders, const std::string& historyFolder) {
  TStaleFiles stale(historyFolder);
  for (const std::string& folder : folders) {
    const std::string mapped = MapPath(folder);
    std::error_code error;
    // Empty entries and folders that do not exist are passed over without a log line. A folder
    // listed twice does no harm, as its moved files are gone by then.
    if (folder.empty() || !fs::is_directory(mapped, error)) continue;
    stale.Folder(mapped);
  }
  return stale.Moved();
}

}  // namespace quorlen

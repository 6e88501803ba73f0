#include "server/jobs/waiting_spell.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/replay_folder.h"
#include "server/jobs/held_replays.h"
#include "server/jobs/offline_files.h"
#include "server/loop/monitor_core.h"
#include "server/processing/offline_requests.h"

namespace quorlen {

namespace {

constexpr const char* kAskedFolder = "Offline";
constexpr const char* kAskedFile = "Replay.asked";
constexpr const char* kReplayName = "offline.req";
constexpr const char* kAuditKind = "Offline replay";
// Bounds what a file of the group's may make the start read.
constexpr std::size_t kLongestKept = 16u << 20;

std::string AskedPath() { return MapPath(JoinPath(JoinPath(InstallDir(), kAskedFolder), kAskedFile)); }

// The lines a kept file holds; 0 when it holds none or cannot be read.
std::size_t KeptLines(const std::string& path) {
  std::string bytes;
  if (!ReadFileSafely(path, TFileMode{kGroupWriteFileMode}, kExistingOnly, kLongestKept, bytes)) return 0;
  const std::vector<std::string> lines = SplitTextLines(bytes);
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return !Trim(line).empty(); }));
}

std::string LinesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

void Say(const std::string& text, bool warning) {
  TransactLog(warning, 0, text);
  if (TSysEventLog* audit = SysEventLog()) audit->LogTransactionEvent("", kAuditKind, text, AskedPath(), -1, warning);
}

// The files that may hold spell lines unsent: the offline file, then the
// replays' ".err" files in "LocalTran" by name.
std::vector<std::string> SpellFiles() {
  std::vector<std::string> files = {OfflineRequestFilePath()};
  std::error_code error;
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(LocalTranFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".err") == 0 && IsReplayFileName(name)) {
      kept.push_back(entry.path().string());
    }
  }
  std::sort(kept.begin(), kept.end());
  files.insert(files.end(), kept.begin(), kept.end());
  return files;
}

// The holds and journals of the replays of the server's own: what changes
// with a replay held for want of room.
std::vector<std::string> HeldReplayFiles() {
  std::vector<std::string> files;
  for (const std::string& request : HeldReplayRequests()) {
    const std::string hold = TQVTranFile::HoldPathOf(request);
    if (hold.empty()) continue;
    files.push_back(hold);
    files.push_back(hold.substr(0, hold.find_last_of('.')) + ".qvh");
  }
  return files;
}

// What changes with any of them: each one's name, size and change time.
std::string WaitingSpellStamps() {
  std::string stamps;
  std::vector<std::string> files = SpellFiles();
  const std::vector<std::string> held = HeldReplayFiles();
  files.insert(files.end(), held.begin(), held.end());
  for (const std::string& path : files) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    stamps += path + '\t' + std::to_string(st.st_size) + '\t' + std::to_string(st.st_mtim.tv_sec) + '.' +
              std::to_string(st.st_mtim.tv_nsec) + '\t' + std::to_string(st.st_ino) + '\n';
  }
  return stamps;
}

// At the first pass of a run.
void CheckWaitingSpell(TMonitorCore& core) {
  if (ReplayConfirmed()) {
    const std::string path = OfflineRequestFilePath();
    if (!FileExists(path)) {
      ForgetReplayConfirmed();
    } else if (core.Offline()) {
      // Kept: the first run online carries it out.
      Say("The processing of the offline file " + path +
              " was confirmed before the last stop and was not done; the server runs offline: it is carried out "
              "at the first start online",
          true);
    } else {
      Say("The processing of the offline file " + path + " was confirmed before the last stop: it is carried out now",
          false);
      if (DecodeOfflineFile(path)) {
        TransactLog(false, 0, "Processing Offline Transaction File " + path);
        (void)MoveIntoLocalTran(path, kReplayName);
      }
      ForgetReplayConfirmed();
    }
  }
  const std::string notice = WaitingSpellNotice();
  if (!notice.empty()) Say(notice, true);
}

}  // namespace

void NoteReplayConfirmed() {
  ForceDirectories(MapPath(JoinPath(InstallDir(), kAskedFolder)));
  if (!WriteFileAtomic(AskedPath(), "", kGroupWriteFileMode)) {
    TransactLog(true, 0, "ERROR: NoteReplayConfirmed- cannot write " + AskedPath() +
                             ": a stop before the replay is carried out leaves it to be asked again");
  }
}

void ForgetReplayConfirmed() { (void)::unlink(AskedPath().c_str()); }

bool ReplayConfirmed() { return FileExists(AskedPath()); }

std::string WaitingSpellNotice() {
  std::vector<std::pair<std::string, std::size_t>> waiting;
  for (const std::string& path : SpellFiles()) {
    if (const std::size_t n = KeptLines(path); n > 0) waiting.emplace_back(path, n);
  }
  // A replay held for want of room: its lines wait in its hold until a
  // start or the next processing of offline transactions keeps them.
  std::string held;
  for (const auto& [hold, n] : HeldReplayLines()) {
    held += (held.empty() ? "" : "; ") + LinesText(static_cast<std::size_t>(n)) + " held in " + hold;
  }
  if (waiting.empty() && held.empty()) return {};
  std::size_t total = 0;
  std::string where;
  for (const auto& [path, n] : waiting) {
    total += n;
    where += (where.empty() ? ": " : "; ") + LinesText(n) + " in " + path;
  }
  std::string notice;
  if (!waiting.empty()) {
    notice = "Offline transactions wait to be sent to the processor, " + LinesText(total) + where +
             ".  Send them with File, \"Process Offline Transaction File...\"";
  }
  if (!held.empty()) {
    notice += std::string(notice.empty() ? "" : "  ") + "Offline transactions wait for room on the disk: " + held +
              ".  Free room on the disk; the next start or processing of offline transactions keeps them to be "
              "sent.";
  }
  return notice;
}

void InstallWaitingSpellCheck(TMonitorCore& core, TMonitorView& view) {
  auto checked = std::make_shared<bool>(false);
  core.AddTimedJob({"WaitingSpell", [checked] { return !*checked; },
                    [checked, &core] {
                      *checked = true;
                      CheckWaitingSpell(core);
                    }});
  // The window's notice follows the files: read again only when one changed.
  auto shown = std::make_shared<std::string>("\n");
  auto stamps = std::make_shared<std::string>();
  core.AddTimedJob({"WaitingSpellShown",
                    [shown, stamps] {
                      std::string now = WaitingSpellStamps();
                      if (now == *stamps && *shown != "\n") return false;
                      *stamps = std::move(now);
                      return true;
                    },
                    [shown, &view] {
                      std::string notice = WaitingSpellNotice();
                      if (notice == *shown) return;
                      *shown = notice;
                      view.ShowWaitingSpell(notice);
                    }});
}

}  // namespace quorlen

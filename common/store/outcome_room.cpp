/*
 * Decides whether a request may go ahead, by comparing the free space of the folders it writes
 * with a configured floor. The floor is read from the settings file at each check, so a changed
 * setting counts from the next request. A process-wide flag keeps a full disk from being reported
 * again until a check finds room.
 */
#include "common/store/outcome_room.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>

#include "common/store/row_spool.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr int64_t kMegabyte = 1024 * 1024;

// One episode of a full disk is reported once, whichever thread meets it.
std::atomic<bool> fullDiskReported{false};

}  // namespace

int64_t FreeSpaceFloorMB() {
  const TMemIniFile settings(MapPath(InstallDir() + "\\QorlnSrv.ini"));
  const std::string text = settings.ReadString("SETUP", "MINFREESPACEMB", "");
  const int64_t floor = ParseFreeSpaceFloorMB(text);
  if (floor == kDefaultFreeSpaceFloorMB && !text.empty() && text != std::to_string(kDefaultFreeSpaceFloorMB)) {
    // Said once per value: the check runs before every request.
    static std::mutex mutex;
    static std::string traced;
    std::lock_guard<std::mutex> lock(mutex);
    if (traced != text) {
      traced = text;
      TransactLog(true, 0, "ERROR: MINFREESPACEMB=" + text + " is not a number of megabytes from 0 to " +
                               std::to_string(kMaxFreeSpaceFloorMB) + "; " +
                               std::to_string(kDefaultFreeSpaceFloorMB) + " is used");
    }
  }
  return floor;
}

// Blanks around the number and one leading plus are allowed. "+128" gives 128; "12.5" stops at the
// point, short of the end, and gives the default, as do "-1" and a lone "+".
int64_t ParseFreeSpaceFloorMB(const std::string& text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return kDefaultFreeSpaceFloorMB;
  int64_t value = 0;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // std::from_chars takes a minus sign but no plus, so the plus is stepped over here.
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || value < 0 || value > kMaxFreeSpaceFloorMB)
    return kDefaultFreeSpaceFloorMB;
  return value;
}

bool RoomForOutcomes(const std::string& operation, const std::string& eventSource) {
  return RoomForOutcomes(operation, eventSource, {QuorlenRoot()});
}

bool RoomForOutcomes(const std::string& operation, const std::string& eventSource,
                     const std::vector<std::string>& folders) {
  const int64_t floor = FreeSpaceFloorMB();
  // A floor of 0 turns the check off before any folder is measured.
  if (floor == 0) return true;
  // The folder with the least room decides: a step finds no place in a full
  // folder whatever another file system has free.
  int64_t freeBytes = -1;
  std::string fullest;
  for (const std::string& folder : folders) {
    const int64_t room = FreeBytesAt(folder);
    if (room < 0) continue;  // nothing to tell by; the writes will say
    if (freeBytes < 0 || room < freeBytes) {
      freeBytes = room;
      fullest = folder;
    }
  }
  // Folders that could not be measured leave freeBytes at -1, which lets the request pass. The
  // product cannot overflow, since the floor is at most kMaxFreeSpaceFloorMB.
  if (freeBytes < 0 || freeBytes >= floor * kMegabyte) {
    fullDiskReported.store(false);
    return true;
  }
  // exchange returns the former value, so of several threads refusing at once just one sees false
  // and reports.
  if (!fullDiskReported.exchange(true)) {
    const std::string text = std::string(kDiskFullText) + " (" + std::to_string(freeBytes / kMegabyte) +
                             " MB free in " + fullest + ", at least " + std::to_string(floor) +
                             " MB needed); requests that move money are declined until there is room";
    TransactLog(true, 0, "ERROR: " + operation + "- " + text);
    AuditHostOutcome(operation, text, eventSource, TEventType::Error);
  }
  return false;
}

// With only /a present, /a/b/c is tried as /a/b/c, /a/b and then /a. An error other than a missing
// path, or a relative name with no slash left, ends the climb with -1.
int64_t FreeBytesAt(const std::string& folder) {
  // A folder not made yet is made in the nearest one that is.
  std::string at = folder;
  struct statvfs disk {};
  while (::statvfs(at.c_str(), &disk) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || at.empty() || at == "/") return -1;
    const auto slash = at.find_last_of('/');
    if (slash == std::string::npos) return -1;
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
  }
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize.
  return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

}  // namespace quorlen

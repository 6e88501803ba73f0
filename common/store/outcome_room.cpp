#include "common/store/outcome_room.h"

#include <sys/statvfs.h>

#include <atomic>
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

int64_t ParseFreeSpaceFloorMB(const std::string& text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return kDefaultFreeSpaceFloorMB;
  int64_t value = 0;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || value < 0 || value > kMaxFreeSpaceFloorMB)
    return kDefaultFreeSpaceFloorMB;
  return value;
}

bool RoomForOutcomes(const std::string& operation, const std::string& eventSource) {
  const int64_t floor = FreeSpaceFloorMB();
  if (floor == 0) return true;
  struct statvfs disk {};
  if (::statvfs(QuorlenRoot().c_str(), &disk) != 0) return true;  // nothing to tell by; the writes will say
  const int64_t freeBytes = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
  if (freeBytes >= floor * kMegabyte) {
    fullDiskReported.store(false);
    return true;
  }
  if (!fullDiskReported.exchange(true)) {
    const std::string text = std::string(kDiskFullText) + " (" + std::to_string(freeBytes / kMegabyte) +
                             " MB free, at least " + std::to_string(floor) +
                             " MB needed); requests that move money are declined until there is room";
    TransactLog(true, 0, "ERROR: " + operation + "- " + text);
    AuditHostOutcome(operation, text, eventSource, TEventType::Error);
  }
  return false;
}

}  // namespace quorlen

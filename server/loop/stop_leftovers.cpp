#include "server/loop/stop_leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/folder_listings.h"
#include "server/intake/own_hold_file.h"
#include "server/loop/put_back_request.h"

namespace quorlen {

namespace {

struct THalfDone {
  const char* suffix;  // ".<name>...<suffix>"
  const char* what;
};

constexpr THalfDone kHalfDone[] = {
    {kPutBackSuffix, "a held request being put back"},
    // The whole requests of a file still held open for writing, being put
    // back under its name (unended_requests.h).
    {".whole", "the whole requests of a request file held open for writing, being put back"},
    {kOwnHoldSuffix, "a hold file of the server's own being made"},
};

const THalfDone* HalfDoneOf(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return nullptr;
  for (const THalfDone& kind : kHalfDone) {
    const std::size_t length = std::strlen(kind.suffix);
    if (name.size() > length + 1 && name.compare(name.size() - length, length, kind.suffix) == 0) return &kind;
  }
  return nullptr;
}

// Written over where no other name holds its bytes, then removed.
std::string Wipe(const std::string& path, const struct stat& st) {
  const TFileIdentity identity{st.st_dev, st.st_ino, true};
  const bool alone = st.st_nlink == 1;
  if (alone) FillFolderFile(path, '\0', identity);
  DeleteIdentifiedFolderFile(path, identity);
  return alone ? "written over and removed" : "removed";
}

}  // namespace

int WipeWhatAStopLeftHalfDone(const std::vector<std::string>& folders) {
  int wiped = 0;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string mapped = MapPath(folder);
    std::vector<std::string> names;
    if (!ReadFolderNames(mapped, names)) continue;
    for (const std::string& name : names) {
      const THalfDone* kind = HalfDoneOf(name);
      if (kind == nullptr) continue;
      const std::string path = JoinPath(mapped, name);
      // Only the server's own: a client's hidden file of such a name is its own business.
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
      try {
        const std::string done = Wipe(path, st);
        ++wiped;
        TransactLog(false, 0, "Request file " + path + " left by the last run (" + kind->what + "): " + done);
      } catch (const std::exception& e) {
        TransactLog(true, 0, "ERROR: Request file " + path + " left by the last run cannot be removed: " + e.what());
      }
    }
  }
  return wiped;
}

}  // namespace quorlen

#pragma once
// The files of a transaction folder as the server touches them. Anybody who
// can write into such a folder can put a link or a FIFO under a request's
// name, so no open here follows a link, none waits on a FIFO, and only a
// regular file is read or written. A file the server overwrites is written
// through the very descriptor it was read from, or first checked to be the
// very file it took (same device and inode).
//
// Every failure raises EQuorlenError with the path and the system's reason.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/root_modes.h"

namespace quorlen {

// The largest request file: far more than any request of any format holds
// (a TCP request is at most 64 KiB), so one larger is no request, and the
// server's memory never follows what a writer puts into a folder. Reads of
// a request stop one byte beyond it.
inline constexpr std::size_t kLargestRequestFile = std::size_t{4} << 20;
// A hold file keeps its request encrypted, which takes more room than the
// request did.
inline constexpr std::size_t kLargestHoldFile = 4 * kLargestRequestFile;

// Which file a path named when it was taken.
struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

// The whole content of a regular file, never read through a link; `identity`
// (when given) receives which file it was. With `keptOpen` the file stays
// open (the descriptor given there, for the caller to close): while it is
// open its inode cannot be given to another file, so the identity stays exact.
void ReadFolderFile(const std::string& path, std::string& bytes, TFileIdentity* identity = nullptr,
                    int* keptOpen = nullptr);

// ReadFolderFile for a request file: one larger than `limit` (by its
// status, or by what a read finds) raises without being read on.
void ReadRequestFile(const std::string& path, std::string& bytes, TFileIdentity* identity = nullptr,
                     int* keptOpen = nullptr, std::size_t limit = kLargestRequestFile);

// Reads the whole request as ReadRequestFile does (its descriptor kept open),
// through one open for writing as well where this process may write the
// file (`writable`), so that it can be written over in place through the
// very descriptor it was read from (OverwriteOpenFolderFile). `written`
// (when given) receives the file's modification time as it was read: when
// its writer wrote it.
void ReadFolderFileToRewrite(const std::string& path, std::string& bytes, TFileIdentity& identity, int& keptOpen,
                             bool& writable, struct timespec* written = nullptr);
// Writes `content` over the bytes of the file open for writing at `fd` (the
// file at `path`) from its first byte, so the blocks that held them are the
// ones overwritten, and cuts it to that length; not synced. `written` (when
// given) receives the file's status as the last write left it.
void OverwriteOpenFolderFile(int fd, const std::string& path, const std::string& content,
                             struct stat* written = nullptr);

// Fills the file's whole current length with `fill` in place (so the blocks
// that held its bytes are the ones overwritten) and syncs it; only while the
// path still names the identified file.
void FillFolderFile(const std::string& path, char fill, const TFileIdentity& identity);

// A new file in place of any old one of the name (a link there is removed,
// never followed); gives the open descriptor for writing.
int CreateFolderFile(const std::string& path, unsigned mode = kGroupReadFileMode);
// Writes the whole file anew, synced.
void WriteFolderFile(const std::string& path, const std::string& bytes, unsigned mode = kGroupReadFileMode);
// The same without the sync: gives the open descriptor, for the caller to
// sync (or have synced) and close.
int WriteFolderFileUnsynced(const std::string& path, const std::string& bytes, unsigned mode = kGroupReadFileMode);
// Appends one line and CR LF, creating the file when it is missing.
void AppendFolderLine(const std::string& path, const std::string& line);
// The file open to append to (created when missing), `st` its status; the
// caller closes it.
int OpenFolderFileToAppend(const std::string& path, struct stat& st);

// Whether the path (not followed) still names the identified file.
bool IsSameFolderFile(const std::string& path, const TFileIdentity& identity);

// Deletes the file (a link itself, never its target); nothing when it is not there.
void DeleteFolderFile(const std::string& path);
// Deletes the file only while the path still names the identified file;
// raises (saying why) when it names another one.
void DeleteIdentifiedFolderFile(const std::string& path, const TFileIdentity& identity);

}  // namespace quorlen

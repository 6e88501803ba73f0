#pragma once
// A request file taken while its writer still holds it open (the longest
// close wait passed, whole_request_files.h) is charged for its whole
// requests only: its lines up to the last line end (a line format), its
// closed document (XML), its full record (a fixed record). An unended last
// part is never charged, since the amount it shows may be cut short
// ("...,1" of a sale of 100.06); nor is anything its writer appends once the
// file was taken. So the file itself, which its writer may still be
// appending to, is renamed out of the queue's sight within its folder and
// watched until its writer lets go of it; the whole requests it held are put
// back under the request's own name as a file of the server's, which the
// queue takes like any other. Once its writer lets go, a file that ended
// unended, or to which its writer added anything, is moved aside with all it
// came to hold, traced and audited naming the file and its writer; one its
// writer left as it was taken is written over and deleted. Its point of
// sale is answered for the whole requests and never for the rest.
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/set_aside_folder.h"

namespace quorlen {

// How many bytes of `bytes`, the content of the request file at `path`, are
// whole requests of its format (all of them when it ends as one ends).
std::size_t WholeRequestsLength(const std::string& path, std::string_view bytes);

class TUnendedRequests {
 public:
  // The file at `path` (`st` its lstat), taken while its writer may still
  // hold it: true when it was dealt with (its whole requests, if any, come
  // back under its name); false when it may be queued as it is (it cannot
  // be read: its reading says why).
  bool SetAsideUnended(const std::string& path, const struct stat& st);

  // Moves aside the files whose writers have let go of them, those whose
  // writers cannot be told that have not changed for `quiet`, and those
  // still held that have not changed for `longest`; those that cannot be
  // moved yet wait for the next call.
  void MoveReleased(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);

  // The name a file ending unended waits under, beside it.
  static std::string WaitingName(const std::string& path);
  // Whether a folder's name is such a name.
  static bool IsWaitingName(std::string_view name);
  // A file found waiting under such a name (left by a stop before it was
  // set aside) is watched as if it had been set aside just now.
  void Adopt(const std::string& waiting);

 private:
  struct TWatched {
    std::string path;     // the request file's name
    std::string waiting;  // where it waits for its writer
    std::string writer;
    TFileStamp stamp;
    std::chrono::steady_clock::time_point since;
    // Whether it ended unended (or is not known to have ended whole: one a
    // stop left); whether its whole requests went back under its name to be
    // answered; the length and digest of what was taken of it.
    bool unended = true;
    bool wholeTaken = false;
    std::size_t taken = 0;
    std::size_t takenDigest = 0;
  };
  // Moves the file aside, or (left as it was taken) deletes it.
  bool MoveAside(const TWatched& watched);
  // Whether the file waiting holds exactly what was taken of it (`identity`:
  // which file it is).
  static bool AsTaken(const TWatched& watched, TFileIdentity& identity);

  std::vector<TWatched> watched_;
  std::unique_ptr<TSetAsideFolder> aside_;
};

}  // namespace quorlen

#pragma once
// The answers this server gave to file requests that its points of sale have
// not read yet. An answer stands until its point of sale has read it (and
// taken it away): a request file made under the same name meanwhile is no new
// request but the rest of the one answered, written by a writer that opened
// its request again after the server took it (point-of-sale software that
// appends line by line). Answered, its answer would take the place of the
// one the point of sale has not read, and it would never learn what was
// done with its card. A point of sale that sends again under the same name
// does so after it has read and removed its answer.
//
// An answer is remembered only while it is being put in place or stands
// under its name as it was placed; once it is gone it is forgotten (as soon
// as a request of the name asks, or at the next sweep), so that what is kept
// is as large as the unread answers, never as the day. Giving an answer
// costs no call to the system: the sweeps are the placing thread's. A sweep
// comes when the answers remembered have doubled since the last (and are at
// least kSweepFloor): it lists each folder they stand in once and asks about
// none that its listing no longer names. A name asked about that is not
// there costs a search of its folder under the folder's lock on a file
// system that keeps no note of missing names (tmpfs): two of them for each
// answer placed held up the request loop's renames into the same folder.
// Any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/file_stamp.h"

namespace quorlen {

class TGivenAnswers {
 public:
  // The answer of the request file at `requestPath` (a path of this machine)
  // is being put in place under `answerPath`.
  static void Promised(const std::string& answerPath, const std::string& requestPath);
  // It is about to be renamed into place from `placedFrom`, whole: its line
  // goes into the record of the answers placed (placed_answers.h) and onto
  // the disk first, so that a restart on either side of the rename leaves it
  // standing.
  static void Vouch(const std::string& answerPath, const std::string& placedFrom);
  // The same, the line written but not synced: gives the descriptor to sync
  // before the rename (null: nothing to sync); a failed sync is mended by
  // Vouch.
  static TSharedFd VouchUnsynced(const std::string& answerPath, const std::string& placedFrom);
  // It is in place now, or it never will be.
  static void Placed(const std::string& answerPath);
  static void Dropped(const std::string& answerPath);
  // An answer the last run placed stands under `answerPath` as `stamp` says
  // (its line already in the record of the answers placed).
  static void Standing(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp);
  // Whether the request file at `requestPath` is the rest of the request
  // answered under `answerPath`: made while that answer was being put in
  // place, or while it stood unread.
  static bool Unread(const std::string& requestPath, const std::string& answerPath);
  // Whether the request file at `requestPath` came into its folder before an
  // answer was put in place at `placedAt` (its change time once renamed into
  // place): then it is the rest of that answer's request, or that request
  // sent again before its answer was read, never a new one.
  static bool RequestCameBefore(const std::string& requestPath, std::int64_t placedAt);
  // Hears the changes of the request folders in the order they came
  // (TFolderWatch::SetEntryObserver): an answer placed or taken away, a
  // request file of an answer's name made or gone. A request file made while
  // its name's answer stood unread is the rest of the request answered even
  // when the server looks at it only after the answer was read (a busy
  // server); one made after the answer was read is new, however soon.
  static void Observe(std::string_view folder, std::string_view name, std::uint32_t mask);
  // The events Observe needs besides the arrivals of request files.
  static const std::uint32_t kObservedEvents;
  // How many answers are remembered.
  static std::size_t Count();
  // The fewest answers remembered that bring a sweep.
  static constexpr std::size_t kSweepFloor = 256;
};

}  // namespace quorlen

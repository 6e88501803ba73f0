#pragma once
// The answers this server put in place, kept on disk beside its other state
// so that the next start can tell them from files it cannot vouch for: an
// answer the server placed stands across a restart until its point of sale
// reads it, as it does while the server runs. Each is known by its path, the
// request it answers and its stamp (identity, size and modification time):
// the file as it stood, whole, just before it was renamed into place (the
// rename moves its change time alone, which is not compared). A change of any
// byte, a file put in its place or one made under its name has another stamp,
// and is not vouched for.
//
// One line is added for each answer, written and synced before the answer is
// renamed into place, with when it was placed on the boot's own clock
// (boot_moment.h: its age survives a clock set between two runs): a stop on
// either side of the rename leaves an answer that stands. The line of an answer a stop kept from its place vouches for
// nothing but that very file under its answer's name, so it means nothing at
// the next start (which puts that answer in place itself, adding a line
// again). The file is written again from what is still worth keeping
// (answers younger than the longest wait) once it holds twice that, so that it
// grows with the unread answers of the last minutes, never with the day; each
// start writes it again with one line per answer it holds, however many
// starts an answer stands through. A file larger than any this program writes
// is read as far as that size goes. The rewrite's copy and sync take no lock
// that an answer's line waits for. Any thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fd_io.h"
#include "platform/file_stamp.h"
#include "server/intake/boot_moment.h"

namespace quorlen {

class TPlacedAnswers {
 public:
  // Keeps the record in `file` (made, with its folder, when missing) from now
  // on, with what an earlier run put there; answers older than `keptFor` are
  // forgotten. Until this is called nothing is recorded.
  static void Open(const std::string& file, std::chrono::seconds keptFor);
  // Stops recording (the file is left as it is).
  static void Close();

  // `answerPath`, answering `requestPath`, is about to be renamed into
  // place from a file that stands now as `stamp` says; returns once the line
  // is on disk (or its failure is traced: the answer is placed all the same,
  // and set aside at a restart as one nobody vouched for).
  // `placedFrom` (when given) is the file that takes the answer's name: it
  // keeps a second name beside the record, which tells the next start when
  // the point of sale took the answer away.
  static void Record(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp,
                     const std::string& placedFrom = {});
  // The same, the line written but not waited for: gives the descriptor to
  // sync before the answer takes its name (null: nothing to sync), so that
  // the lines of answers placed together are synced together. A sync that
  // fails is mended by Record.
  static TSharedFd RecordUnsynced(const std::string& answerPath, const std::string& requestPath,
                                  const TFileStamp& stamp, const std::string& placedFrom = {});
  // Where the record is kept (empty: nowhere).
  static std::string File();

  // Whether the file at `answerPath`, stamped `stamp`, is an answer this
  // server placed under that name less than the kept time before `now`,
  // unchanged since (its change time aside); `requestPath` receives the request it answers and
  // `placedPath` the path it was placed under.
  static bool Vouches(const std::string& answerPath, const TFileStamp& stamp, const TBootMoment& now,
                      std::string& requestPath, std::string& placedPath);

  // The answers the earlier runs placed less than the kept time ago for the
  // request file at `requestPath` (the case of its extension aside, as the
  // formats read it), read or not: each with the wall time it was put in
  // place (on the clock files are stamped with), and the time its point of
  // sale took it away as the start found it (0: standing, or not known).
  struct TPlacedFor {
    std::string answer;
    std::int64_t placedAt = 0;
    std::int64_t goneAt = 0;
  };
  static std::vector<TPlacedFor> PlacedFor(const std::string& requestPath);

  // The file's line of an answer placed at `placedAt` (its wall time the
  // stamp's change time; by default now), and the answer read back from one
  // (false when the line is no such line: cut short, or not written by
  // Record). A line of an earlier version, without the boot's clock, reads as
  // placed at a moment of no known boot.
  static std::string Line(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp);
  static std::string Line(const std::string& answerPath, const std::string& requestPath, const TFileStamp& stamp,
                          const TBootMoment& placedAt);
  static bool ParseLine(const std::string& line, std::string& answerPath, std::string& requestPath,
                        TFileStamp& stamp, TBootMoment* placedAt = nullptr);
};

}  // namespace quorlen

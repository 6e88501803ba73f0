#pragma once
// Log lines written together. A drain answers requests one after another, and
// each wrote its trace lines with a system call per line; while a batch is
// open on a thread, a log file keeps that thread's lines and writes them with
// one append when the batch is flushed or closes. So that a line is never
// later than what it tells of, the thread flushes before it hands an answer
// over to be put in place and before it waits for anything that can take long
// (a link server, a host, the key service, a busy database, a pause between
// tries, the window's events); TLogLinesAtOnce stops holding lines where they
// must go out at once (an answer sent on a socket). Other threads, and a
// thread with no batch open, write each line at once. A process killed while
// it holds lines loses them: the lines of the request it was answering since
// its last flush.
#include <cstddef>

namespace quorlen {

class TLogLineBatch {
 public:
  // A log file that holds lines of a batch.
  class TWriter {
   public:
    // Writes what it holds.
    virtual void WriteHeld() = 0;

   protected:
    ~TWriter() = default;
  };

  // A file holding this much writes it with the next line.
  static constexpr std::size_t kMaxHeldBytes = 64 * 1024;

  // Opens a batch on the calling thread (a batch inside another adds to it).
  TLogLineBatch();
  // Flushes.
  ~TLogLineBatch();
  TLogLineBatch(const TLogLineBatch&) = delete;
  TLogLineBatch& operator=(const TLogLineBatch&) = delete;

  // Whether a log file should hold a line of the calling thread.
  static bool Holding();
  // `writer` holds a line of the calling thread's batch: it is written at the
  // next flush.
  static void Held(TWriter& writer);
  // Writes the lines held for the calling thread's batch; nothing when none
  // is. Never raises.
  static void Flush() noexcept;
  // `writer` goes away (it wrote what it held first).
  static void Forget(TWriter& writer);
};

// Writes what the calling thread's batch holds, then writes every line at once
// until it closes.
class TLogLinesAtOnce {
 public:
  TLogLinesAtOnce();
  ~TLogLinesAtOnce();
  TLogLinesAtOnce(const TLogLinesAtOnce&) = delete;
  TLogLinesAtOnce& operator=(const TLogLinesAtOnce&) = delete;

 private:
  int depth_;
};

}  // namespace quorlen

#pragma once
// Where every trace line of the server ends: the rows of the monitor window's
// log view and, when the settings ask for it, the server log file. The file
// takes each line from the thread that logs it, under one lock, so a line of
// another thread (the listener, a report query, a link check, the window)
// is in the file at once, never behind a call the main thread is in; the
// main thread's held batch goes in first, so the file keeps the order the
// lines came in. The rows are the main thread's alone: another thread's line
// waits, with its time, to be shown there in the order it came.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/log_batch.h"
#include "server/log/log_ring.h"
#include "server/log/server_log_file.h"

namespace quorlen {

struct TLogFileSettings {
  bool toFile = false;
  std::string fileName;
};

class TServerLog {
 public:
  // The file settings are asked for each line; the server reads them from its
  // settings object, which the setup command reloads.
  using SettingsSource = std::function<TLogFileSettings()>;
  // Row `row` changed; `all` when every row changed (a shift or a clear).
  using RowsChanged = std::function<void(std::size_t row, bool all)>;

  explicit TServerLog(SettingsSource settings);
  ~TServerLog();
  TServerLog(const TServerLog&) = delete;
  TServerLog& operator=(const TServerLog&) = delete;

  void SetView(RowsChanged view) { view_ = std::move(view); }
  // Called from another thread after it queued a line: the main thread must
  // call DrainPending soon. Set before other threads log.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
  // Lets the window show a line at once (main thread only).
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // Each row as it goes into the ring (`notice`: a notice about the log
  // file), on the log's own thread: a window on another thread keeps its
  // own rows from these. Set before the log is used.
  using RowShown = std::function<void(const std::string& time, const std::string& text, bool notice)>;
  void SetShown(RowShown shown) { shown_ = std::move(shown); }
  // The calling thread becomes the log's own (its main thread): the thread
  // that runs the server's work, once it runs. Before any line is logged.
  void AdoptThisThread();

  // Makes this object the trace log's sink (and removes it on destruction).
  void RegisterAsTraceSink();

  // Lines are dropped while logging is off.
  void SetLoggingOn(bool on) { loggingOn_ = on; }
  bool LoggingOn() const { return loggingOn_; }

  // The sink: the text through the one masker of the logs, card numbers
  // masked and cut to its bound (logged_text.h). The error flag changes
  // nothing. Any thread.
  void AddLogLine(bool isError, const std::string& text);
  // Shows the lines queued by other threads (and writes those the file could
  // not take yet). Main thread.
  void DrainPending();

  void ClearDisplay();
  const TLogRing& Ring() const { return ring_; }
  // The data rows as the log is saved and printed: time, five blanks, text.
  std::vector<std::string> RowLines() const;

  static constexpr const char* kEmptyFileNameWarning =
      "Invalid Quorlen Server Log File name!  \n\nPlease edit the Log File path and file name in Setup.";

 private:
  struct Pending {
    std::string time;  // LogTimeText
    std::string text;
    bool notice = false;   // a notice about the log file, for the rows only
    bool written = false;  // in the file already
  };
  // The file's lines held for a batch of the main thread (log_batch.h).
  struct THeldLines final : TLogLineBatch::TWriter {
    explicit THeldLines(TServerLog& log) : log_(log) {}
    void WriteHeld() override { log_.WriteHeld(); }
    TServerLog& log_;
  };

  void Show(const std::string& timeText, const std::string& text);
  void ShowRow(const std::string& timeText, const std::string& text);
  void ShowNotice(const std::string& timeText, const std::string& line);
  void WriteFile(const std::string& timeText, const std::string& text);
  // Another thread's line straight into the file, once the main thread has
  // told where the file is; false when it has not (or no file is kept but
  // one with no name: the main thread warns of that).
  bool WriteFileNow(const std::string& timeText, const std::string& text);
  // Writes the lines held (the one line, without a batch) to the file they
  // were written for. With fileLock_ held.
  void WriteHeld();
  void WriteHeldLocked();
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  void Notice(const std::string& text);
  void Changed(std::size_t row, bool all);

  SettingsSource settings_;
  RowsChanged view_;
  RowShown shown_;
  std::function<void()> wake_;
  std::function<void()> pump_;
  std::atomic<std::thread::id> mainThread_;
  std::mutex pendingLock_;
  std::deque<Pending> pending_;
  TLogRing ring_;
  // The file, what the main thread holds for it and where the settings last
  // said it is: the main thread alone reads the settings (Setup reloads them
  // on it), and tells the other threads here.
  std::recursive_mutex fileLock_;
  TLogFileAppender file_;
  THeldLines heldLines_{*this};
  std::string held_;      // whole lines, for the file
  std::string heldFile_;  // named so by the settings
  bool fileKnown_ = false;
  TLogFileSettings fileNow_;
  std::atomic<bool> loggingOn_{false};
  bool registered_ = false;
  // An empty file name is warned about once; the file stays off until a
  // name is set, rather than a box for every line.
  bool warnedEmptyName_ = false;
};

}  // namespace quorlen

#include "server/log/server_log.h"

#include <utility>

#include "common/com/link_failures.h"
#include "common/system/transact_log.h"
#include "platform/logged_text.h"
#include "platform/prompt.h"
#include "server/log/server_log_file.h"

namespace quorlen {

TServerLog::TServerLog(SettingsSource settings)
    : settings_(std::move(settings)), mainThread_(std::this_thread::get_id()) {}

TServerLog::~TServerLog() {
  if (registered_) SetTraceSink({});
  // At the end nothing waits for a row any more, but a line the file could
  // not take when it came is written now.
  std::deque<Pending> pending;
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    pending.swap(pending_);
  }
  for (const Pending& line : pending) {
    if (!line.notice && !line.written) WriteFile(line.time, line.text);
  }
  WriteHeld();
  TLogLineBatch::Forget(heldLines_);
}

void TServerLog::RegisterAsTraceSink() {
  SetTraceSink([this](bool isError, const std::string& text) { AddLogLine(isError, text); });
  registered_ = true;
}

void TServerLog::AddLogLine(bool /*isError*/, const std::string& text) {
  if (!loggingOn_) return;
  const std::string now = LogTimeTextNow();
  // Whatever a caller quotes, and from whichever field of a request, no row
  // or line shows a card number or is larger than its bound: the rows shown
  // and the file's rotation hold lines, not whatever a point of sale wrote
  // (a card number typed into an amount box is traced as the amount it was
  // read as). A link program that ended in the middle
  // of a call is named as the clerk and the point of sale read it, not in
  // the local-server layer's words.
  const std::string clean = CleanLogText(InLinkFailureWords(LoggedLine(TLogSink::ServerTrace, text)));
  if (!OnMainThread()) {
    // Taken into the file and queued for the rows under the file's lock, so
    // the rows and the file keep one order.
    std::lock_guard<std::recursive_mutex> fileLock(fileLock_);
    const bool written = WriteFileNow(now, clean);
    {
      std::lock_guard<std::mutex> lock(pendingLock_);
      pending_.push_back({now, clean, false, written});
    }
    if (wake_) wake_();
    return;
  }
  // Lines queued earlier by other threads come first, so the order holds.
  DrainPending();
  Show(now, clean);
  if (pump_) pump_();
}

void TServerLog::DrainPending() {
  for (;;) {
    Pending line;
    {
      std::lock_guard<std::mutex> lock(pendingLock_);
      if (pending_.empty()) return;
      line = std::move(pending_.front());
      pending_.pop_front();
    }
    if (line.notice) {
      ShowNotice(line.time, line.text);
    } else if (line.written) {
      ShowRow(line.time, line.text);
    } else {
      Show(line.time, line.text);
    }
  }
}

void TServerLog::AdoptThisThread() {
  mainThread_ = std::this_thread::get_id();
}

void TServerLog::Show(const std::string& timeText, const std::string& text) {
  ShowRow(timeText, text);
  WriteFile(timeText, text);
}

void TServerLog::ShowRow(const std::string& timeText, const std::string& text) {
  if (shown_) shown_(timeText, text, false);
  const std::size_t row = ring_.Add(timeText, text);
  Changed(row, ring_.Shifted());
}

void TServerLog::WriteFile(const std::string& timeText, const std::string& text) {
  const TLogFileSettings settings = settings_ ? settings_() : TLogFileSettings{};
  {
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    fileKnown_ = true;
    fileNow_ = settings;
  }
  if (!settings.toFile) return;
  if (settings.fileName.empty()) {
    if (!warnedEmptyName_) {
      warnedEmptyName_ = true;
      ShowWarning(kEmptyFileNameWarning, "Quorlen Server");
    }
    return;
  }
  warnedEmptyName_ = false;
  std::string line = LogFileLine(timeText, text) + "\r\n";
  std::lock_guard<std::recursive_mutex> lock(fileLock_);
  // What is held goes first, so the order holds.
  if (settings.fileName != heldFile_) WriteHeldLocked();
  heldFile_ = settings.fileName;
  held_ += line;
  // Show runs on the main thread only, whose batches these are.
  if (TLogLineBatch::Holding() && held_.size() < TLogLineBatch::kMaxHeldBytes) {
    TLogLineBatch::Held(heldLines_);
    return;
  }
  WriteHeldLocked();
}

bool TServerLog::WriteFileNow(const std::string& timeText, const std::string& text) {
  if (!fileKnown_ || (fileNow_.toFile && fileNow_.fileName.empty())) return false;
  if (!fileNow_.toFile) return true;
  // The main thread's batch goes first: its lines came before this one.
  if (fileNow_.fileName != heldFile_) WriteHeldLocked();
  heldFile_ = fileNow_.fileName;
  held_ += LogFileLine(timeText, text) + "\r\n";
  WriteHeldLocked();
  return true;
}

void TServerLog::WriteHeld() {
  std::lock_guard<std::recursive_mutex> lock(fileLock_);
  WriteHeldLocked();
}

void TServerLog::WriteHeldLocked() {
  if (held_.empty()) return;
  const std::string& fileName = heldFile_;
  switch (file_.AppendLines(fileName, std::exchange(held_, {}))) {
    case TLogAppendResult::Appended:
      break;
    case TLogAppendResult::MadeWritable:
      Notice("Changing file attributes to read/write for Server log file: " + fileName);
      break;
    case TLogAppendResult::NotWritable:
      Notice("Changing file attributes to read/write for Server log file: " + fileName);
      Notice("Error: Unsufficient rights to modify the Server log file attributes: " + fileName);
      break;
    case TLogAppendResult::Failed:
      Notice("Error saving Quorlen Server log file to: " + fileName);
      break;
  }
}

void TServerLog::Notice(const std::string& text) {
  const std::string timeText = LogTimeTextNow();
  const std::string line = LoggedLine(TLogSink::ServerTrace, text);
  if (!OnMainThread()) {
    std::lock_guard<std::mutex> lock(pendingLock_);
    pending_.push_back({timeText, line, true, false});
    return;
  }
  ShowNotice(timeText, line);
}

void TServerLog::ShowNotice(const std::string& timeText, const std::string& line) {
  if (shown_) shown_(timeText, line, true);
  const std::size_t row = ring_.AddNotice(timeText, line);
  Changed(row, false);
}

void TServerLog::Changed(std::size_t row, bool all) {
  if (view_) view_(row, all);
}

void TServerLog::ClearDisplay() {
  loggingOn_ = false;
  ring_.Clear();
  Changed(0, true);
  loggingOn_ = true;
}

std::vector<std::string> TServerLog::RowLines() const {
  std::vector<std::string> lines;
  for (const TLogRow& row : ring_.Rows()) lines.push_back(row.time + "     " + row.text);
  return lines;
}

}  // namespace quorlen

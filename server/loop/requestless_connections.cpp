/*
 * Limits how often connections without a request reach the trace. Note builds a key from the text,
 * with the user in front when audited, and counts it; a line is written at once or, from Flush,
 * when its count is due. Both go through Write, which takes the key apart again, so the two must
 * agree on its layout.
 */
#include "server/loop/requestless_connections.h"

#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

// An audited text's key: this mark, the user, the mark again, then the text
// (which never begins with it).
constexpr char kAuditMark = '\n';

}  // namespace

// With a count of 5, "Refused (user 1001)" becomes "Refused (user 1001; 5 connections in the last
// minute)"; text without a closing bracket gets a bracket of its own.
std::string TRequestlessConnections::Counted(const std::string& text, std::uint64_t count) {
  if (count <= 1) return text;
  const std::string times = std::to_string(count) + " connections in the last minute";
  // Inside the text's closing bracket, where it names its source so.
  if (!text.empty() && text.back() == ')') return text.substr(0, text.size() - 1) + "; " + times + ")";
  return text + " (" + times + ")";
}

void TRequestlessConnections::Note(const std::string& text, bool audit, const std::string& auditUser) {
  std::string key = audit ? kAuditMark + auditUser + kAuditMark + text : text;
  std::uint64_t count = 0;
  if (!counted_.Count(key, MonotonicNow(), count)) return;
  Write(key, count);
  if (flushMoved_) flushMoved_();
}

void TRequestlessConnections::Flush() {
  for (const TCountedEvents::TDue& due : counted_.TakeDue(MonotonicNow())) Write(due.key, due.count);
}

void TRequestlessConnections::Write(const std::string& key, std::uint64_t count) {
  // The shared key for surplus sources names no single source, so it gets a fixed text and no
  // audit.
  if (key == TCountedEvents::kOthers) {
    TransactLog(true, 0, "IP Request Error - " + Counted("Connections from more sources than are traced one by one "
                                                         "were refused or ended before a request",
                                                         count));
    return;
  }
  const bool audited = !key.empty() && key[0] == kAuditMark;
  // For "\n1001\nRefused" the second mark is at 5, so the text starts at 6 and the user is the 4
  // characters from 1.
  const std::size_t textAt = audited ? key.find(kAuditMark, 1) + 1 : 0;
  const std::string text = Counted(key.substr(textAt), count);
  TransactLog(true, 0, "IP Request Error - " + text);
  if (!audited) return;
  if (TSysEventLog* audit = SysEventLog()) (void)audit->LogSecurityStateChange(key.substr(1, textAt - 2), text, false);
}

}  // namespace quorlen

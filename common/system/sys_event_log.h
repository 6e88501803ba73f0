#pragma once
// The audit entries of a program: log-ins, changes of user security and
// rights, key changes and card-number purges, and one entry per answered
// transaction. Each program makes one writer at start-up under its event source
// ("Quorlen Server" or "Quorlen Client") and reaches it through SysEventLog().
// No operation raises; a refused entry gives false. Where the system log
// cannot be reached, the one warning that entries go to a file instead is
// also written to the trace log.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_log.h"

namespace quorlen {

class TSysEventLog {
 public:
  explicit TSysEventLog(std::string sourceName);
  ~TSysEventLog();
  TSysEventLog(const TSysEventLog&) = delete;
  TSysEventLog& operator=(const TSysEventLog&) = delete;

  const std::string& SourceName() const { return sourceName_; }
  // Written in place of an empty program user ("N/A" until changed).
  const std::string& DefaultUser() const { return defaultUser_; }
  void SetDefaultUser(const std::string& user) { defaultUser_ = user; }

  // True when the list holds the number of insertion strings of the event id.
  static bool CheckStringCount(const std::vector<std::string>& strings, std::uint32_t eventId);

  // Writes one entry; each insertion string is cut to its first 512 characters.
  bool ReportEvent(std::uint32_t eventId, const std::vector<std::string>& strings, TEventType type);
  // The user the program runs as; "-Not Available-" when it cannot be found.
  static std::string LoggedOnUserName();

  bool LogLogin(const std::string& user, const std::string& text, bool success);
  bool LogUserSecurityChange(const std::string& user, const std::string& text, bool flag);
  bool LogSecurityStateChange(const std::string& user, const std::string& text, bool flag);
  bool LogDataProtectionEvent(const std::string& user, const std::string& text);
  // A warning for the kinds that always warn, or when `warning` says so.
  bool LogTransactionEvent(const std::string& user, const std::string& tranTypeName,
                           const std::string& description, const std::string& source, int tranType,
                           bool warning = false);
  // The terminal's entries: an approved transaction of a client workstation,
  // and a report or look-up that listed transactions (a warning when it
  // showed full card numbers).
  bool LogClientTransaction(const std::string& user, const std::string& transaction, const std::string& result);
  bool LogReportView(const std::string& user, const std::string& message, bool flag);

  static constexpr size_t kMaxInsertionString = 512;

 private:
  // The program user, the Windows user and the texts, in that order.
  bool LogUserEntry(std::uint32_t eventId, const std::string& user, const std::vector<std::string>& texts,
                    TEventType type);

  std::string sourceName_;
  std::unique_ptr<TEventSource> source_;
  std::string defaultUser_ = "N/A";
};

// The program's writer; null until the main window made one.
TSysEventLog* SysEventLog();
void SetSysEventLog(TSysEventLog* log);

}  // namespace quorlen

#include "common/system/sys_event_log.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "common/system/transact_log.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_cut.h"

namespace quorlen {

namespace {

struct EventStringCount {
  std::uint32_t eventId;
  size_t strings;
};

constexpr EventStringCount kEventStringCounts[] = {
    {1, 3}, {2, 2}, {3, 4}, {4, 3}, {5, 3}, {6, 4}, {7, 3}, {8, 3}, {9, 5}, {10, 3},
};

constexpr std::uint32_t kEventLogin = 1;
constexpr std::uint32_t kEventUserSecurity = 5;
constexpr std::uint32_t kEventSecurityState = 7;
constexpr std::uint32_t kEventDataProtection = 8;
constexpr std::uint32_t kEventTransaction = 9;
constexpr std::uint32_t kEventClientTransaction = 3;
constexpr std::uint32_t kEventReportView = 10;

// Void sale, return, debit return, debit void and adjustment are written as warnings.
constexpr int kWarningTranTypes[] = {1, 2, 9, 10, 11};

constexpr size_t kMaxUserName = 255;

std::atomic<TSysEventLog*> g_eventLog{nullptr};

TEventType TypeFor(bool information) { return information ? TEventType::Information : TEventType::Warning; }

}  // namespace

TSysEventLog::TSysEventLog(std::string sourceName)
    : sourceName_(std::move(sourceName)), source_(RegisterEventSource(sourceName_)) {
  // Entries that miss the system log are kept in a file of the system root;
  // whoever reads the program's log must learn where.
  SetEventLogWarningSink([](const std::string& text) { TransactLog(true, 0, text); });
  // So is a settings file that is refused (a link, a FIFO): the program goes
  // on with what it read before, and says so.
  SetSettingsProblemSink([](const std::string& text) { TransactLog(true, 0, text); });
  // A settings file found cut and left as it is: the owner must learn that
  // another program rewrites it, and the audit keeps it.
  SetSettingsCutSink([](const std::string& text) {
    TransactLog(true, 0, text);
    if (TSysEventLog* audit = SysEventLog()) {
      (void)audit->ReportEvent(kEventDataProtection, {audit->DefaultUser(), LoggedOnUserName(), text},
                               TEventType::Warning);
    }
  });
}

TSysEventLog::~TSysEventLog() = default;

bool TSysEventLog::CheckStringCount(const std::vector<std::string>& strings, std::uint32_t eventId) {
  for (const EventStringCount& e : kEventStringCounts) {
    if (e.eventId == eventId) return strings.size() == e.strings;
  }
  return false;
}

bool TSysEventLog::ReportEvent(std::uint32_t eventId, const std::vector<std::string>& strings,
                               TEventType type) {
  try {
    if (!CheckStringCount(strings, eventId)) return false;
    if (!source_) return false;
    // Copied only when one is too long: an entry is written for every answered request.
    const bool fits = std::all_of(strings.begin(), strings.end(),
                                  [](const std::string& s) { return s.size() <= kMaxInsertionString; });
    if (fits) return source_->Report(type, 0, eventId, strings);
    std::vector<std::string> cut;
    cut.reserve(strings.size());
    for (const std::string& s : strings) cut.push_back(s.substr(0, kMaxInsertionString));
    return source_->Report(type, 0, eventId, cut);
  } catch (...) {
    return false;
  }
}

std::string TSysEventLog::LoggedOnUserName() {
  // The real user of a process does not change: looked up once.
  static const std::string name = [] {
    try {
      // The real user: a program started through a set-user-id wrapper still
      // names the person who started it.
      long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
      std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
      passwd entry{};
      passwd* found = nullptr;
      if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
          found->pw_name == nullptr || *found->pw_name == '\0') {
        return std::string("-Not Available-");
      }
      return std::string(found->pw_name).substr(0, kMaxUserName);
    } catch (...) {
      return std::string("-Not Available-");
    }
  }();
  return name;
}

bool TSysEventLog::LogUserEntry(std::uint32_t eventId, const std::string& user,
                                const std::vector<std::string>& texts, TEventType type) {
  try {
    std::vector<std::string> strings;
    strings.reserve(2 + texts.size());
    strings.push_back(user.empty() ? defaultUser_ : user);
    strings.push_back(LoggedOnUserName());
    strings.insert(strings.end(), texts.begin(), texts.end());
    return ReportEvent(eventId, strings, type);
  } catch (...) {
    return false;
  }
}

bool TSysEventLog::LogLogin(const std::string& user, const std::string& text, bool success) {
  return LogUserEntry(kEventLogin, user, {text}, TypeFor(success));
}

bool TSysEventLog::LogUserSecurityChange(const std::string& user, const std::string& text, bool flag) {
  return LogUserEntry(kEventUserSecurity, user, {text}, TypeFor(!flag));
}

bool TSysEventLog::LogSecurityStateChange(const std::string& user, const std::string& text, bool flag) {
  return LogUserEntry(kEventSecurityState, user, {text}, TypeFor(flag));
}

bool TSysEventLog::LogDataProtectionEvent(const std::string& user, const std::string& text) {
  return LogUserEntry(kEventDataProtection, user, {text}, TEventType::Information);
}

bool TSysEventLog::LogTransactionEvent(const std::string& user, const std::string& tranTypeName,
                                       const std::string& description, const std::string& source,
                                       int tranType, bool warning) {
  for (int t : kWarningTranTypes) warning = warning || t == tranType;
  return LogUserEntry(kEventTransaction, user, {tranTypeName, description, source}, TypeFor(!warning));
}

bool TSysEventLog::LogClientTransaction(const std::string& user, const std::string& transaction,
                                        const std::string& result) {
  return LogUserEntry(kEventClientTransaction, user, {transaction, result}, TEventType::Information);
}

bool TSysEventLog::LogReportView(const std::string& user, const std::string& message, bool flag) {
  return LogUserEntry(kEventReportView, user, {message}, TypeFor(!flag));
}

TSysEventLog* SysEventLog() { return g_eventLog.load(); }

void SetSysEventLog(TSysEventLog* log) { g_eventLog.store(log); }

}  // namespace quorlen

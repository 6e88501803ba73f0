/*
 * Overwrites the account of old rows with an encrypted replacement chosen by card type, then
 * records the outcome. The cut-off day is worked out first, the updates run in one transaction,
 * and the audit entry and the message box follow its end.
 */
#include "common/store/card_number_purge.h"

#include <exception>
#include <string>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/system/sys_event_log.h"
#include "platform/prompt.h"

namespace quorlen {

std::string PurgeCutOff(int dayCount, const LocalDateTime& now) {
  LocalDateTime day = now;
  // Midday keeps a change of daylight saving time from moving the date.
  day.hour = 12;
  day.minute = day.second = day.millisecond = 0;
  // The day may fall to zero or below here; the round trip through FromLocal and ToLocal brings it
  // back into the calendar. March 10, 2024 less 60 days is day -50 of March, which becomes January
  // 10.
  day.day -= dayCount;
  return FormatDateTime("yyyy-mm-dd", ToLocal(FromLocal(day))) + " 00:00:00";
}

int PurgeNumbers(int dayCount) {
  TQVDatabase db;
  const TQVEncrypt cipher;
  std::array<std::string, kPurgeReplacements.size()> encrypted;
  // Encrypting before the transaction starts means a failure here leaves the rows untouched.
  for (size_t i = 0; i < kPurgeReplacements.size(); ++i) {
    encrypted[i] = cipher.EncryptString(kPurgeReplacements[i].Number);
    // An empty account would lose the number without leaving its replacement.
    if (encrypted[i].empty()) throw EQuorlenError("The replacement card numbers could not be encrypted");
  }
  const std::string cutOff = PurgeCutOff(dayCount, LocalNow());

  int changed = 0;
  db.RunWriteTransaction([&] {
    // Starts again from zero should the transaction body be run more than once.
    changed = 0;
    for (size_t i = 0; i < kPurgeReplacements.size(); ++i) {
      // Rows replaced by an earlier purge match again, so they count as changed again.
      db.Exec("update qvtransaction set account = ? where date_time_local < ? and accounttype = ?",
              {encrypted[i], cutOff, kPurgeReplacements[i].AccountType});
      // changes() covers just the latest update, so it must be read before the next one runs.
      db.Exec("select changes()");
      if (db.First()) changed += static_cast<int>(db.Column(1).AsInteger());
    }
  });
  return changed;
}

namespace {

constexpr const char* kPurgedEntry = "Credit card numbers purged.  Purge of account numbers recorded prior to ";
constexpr const char* kFailedEntry =
    "Credit card number purge failed.  Purge of account numbers recorded prior to ";

void AuditPurge(const std::string& text) {
  // Without an event log the entry is skipped; the caller still gets its text back.
  if (TSysEventLog* log = SysEventLog()) log->LogDataProtectionEvent("", text);
}

}  // namespace

std::string PurgeAndAudit(int dayCount, const std::string& priorTo, const std::string& caption) {
  int changed = 0;
  try {
    changed = PurgeNumbers(dayCount);
  } catch (const std::exception& e) {
    const std::string entry = kFailedEntry + priorTo + " was not done: " + e.what();
    AuditPurge(entry);
    ShowError(e.what(), caption);
    return entry;
  }
  // Written once the purge is committed, so the log never reports a purge that did not happen.
  const std::string entry = kPurgedEntry + priorTo + ".  Rows changed: " + std::to_string(changed);
  AuditPurge(entry);
  ShowInformation("Purge completed", caption);
  return entry;
}

}  // namespace quorlen

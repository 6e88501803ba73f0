#pragma once
// The purge of old card numbers: the encrypted account of every stored row of
// the five credit-card types older than a cut-off day is overwritten by an
// encrypted replacement number that depends only on the card type. The masked
// account, the amounts and every other column stay, so reports keep their
// totals; rows of other types (discover, debit, gift, unknown) and the check
// account numbers are not touched.
#include <array>
#include <string>

#include "platform/clock.h"

namespace quorlen {

struct TPurgeReplacement {
  const char* AccountType;
  const char* Number;
};

// In the order the purge updates them.
inline constexpr std::array<TPurgeReplacement, 5> kPurgeReplacements = {{
    {"MAS", "5000000000000000"},
    {"VIS", "4000000000000000"},
    {"AMX", "3400000000000000"},
    {"DIN", "3000000000000000"},
    {"JCB", "3528000000000000"},
}};

// The fewest days of history a purge must leave.
inline constexpr int kMinimumPurgeDays = 60;

// Midnight at the start of the day `dayCount` days before `now`, as stored
// times are written ("YYYY-MM-DD 00:00:00"); rows stored before it are purged.
std::string PurgeCutOff(int dayCount, const LocalDateTime& now);

// Replaces the card numbers of rows stored before PurgeCutOff(dayCount, now)
// in one write transaction of the transaction database, under the card-data
// key in force, and gives the number of rows changed. A busy database is
// waited for under the database's retry policy; any failure is rolled back
// (no row changed) and raised as EQuorlenError with its message.
int PurgeNumbers(int dayCount);

// The purge the operator confirmed: PurgeNumbers, audited once it is
// committed (or audited as failed), and said in a box ("Purge completed", or
// the failure) under `caption`. `priorTo` is the cut-off day as the dialog
// shows it. Gives the audit's line, for the server's own log.
std::string PurgeAndAudit(int dayCount, const std::string& priorTo, const std::string& caption);

}  // namespace quorlen

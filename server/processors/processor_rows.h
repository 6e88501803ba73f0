#pragma once
// The rule that keeps one transaction's answer from being read as another's:
// a local server's success counts only when the newest stored row of its
// processor is newer than the newest one before the call. Both processor
// links (the first processor's and the gift link) can take it from here.
#include <cstdint>
#include <exception>
#include <string>

#include "common/system/transact_log.h"
#include "server/core/qv_tran.h"

namespace quorlen {

// Row ids start at 0, so a processor without rows has this one.
inline constexpr int64_t kNoRow = -1;

// The id of the newest stored row of the processor (1 the first processor,
// 3 the gift-card processor); kNoRow when it has none.
int64_t NewestRowId(int processor);

// True when the row id text names a row newer than `before`.
bool IsNewerRow(const std::string& qvid, int64_t before);

// Declines the record with kResultNotRecorded, traces "ERROR: <method>- ..."
// and writes an audit entry under `processorName` (the account masked).
void DeclineNotRecorded(TQVTran& tran, const std::string& method, const std::string& processorName);
// An audit entry (event 9, an error) of a link's failure; `text` shows no full account.
void AuditLinkError(const std::string& method, const std::string& text, const std::string& processorName);

// Runs a result reader: its own failure is traced as "ERROR: <name>- " and
// the message, and the record keeps what was set so far.
template <typename Body>
void GuardedReader(const char* name, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + name + "- " + e.what());
  }
}

}  // namespace quorlen

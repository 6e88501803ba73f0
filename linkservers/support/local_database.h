#pragma once
// The local servers use the transaction database through the system's one
// wrapper, TQVDatabase, under the names their code knows: CQVDatabase and
// CQVDBField in KdrCom, CFZDatabase and CFZDBField in FennickCom. The path
// ("History/tran.qdb" below the installation folder) and the open are the
// wrapper's, so every program opens the same file.
#include <chrono>

#include "common/store/qv_database.h"

namespace quorlen {

using CQVDatabase = TQVDatabase;
using CQVDBField = TQVDBColumn;
using CFZDatabase = TQVDatabase;
using CFZDBField = TQVDBColumn;

// A local server waits for a busy database 20 times, 250 ms apart.
inline constexpr TQVRetryPolicy kLocalServerBusyRule{20, std::chrono::milliseconds(250)};

// Makes the busy rule the default of every database object; each local server
// calls it once at its start.
inline void UseLocalServerBusyRule() { TQVDatabase::SetDefaultRetryPolicy(kLocalServerBusyRule); }

}  // namespace quorlen

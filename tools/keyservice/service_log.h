#pragma once
// The service's log: the system's event log under the source "VURazodiru",
// and standard error, where a service run in the foreground shows it. Keys
// never appear in it; what it quotes goes through the one masker of the logs.
#include <string>

namespace quorlen {

enum class TServiceLogLevel { Information, Warning, Error };

void ServiceLog(TServiceLogLevel level, const std::string& text);

// Whether the descriptor is the journal's stream, as the service manager
// names it (JOURNAL_STREAM, "device:inode") under the unit.
bool IsTheJournal(int fd);

}  // namespace quorlen

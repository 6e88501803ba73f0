#pragma once
// The service's own log: one line per event, on standard error while it runs
// in the foreground. Keys never appear in it.
#include <string>

namespace quorlen {

enum class TServiceLogLevel { Information, Warning, Error };

void ServiceLog(TServiceLogLevel level, const std::string& text);

}  // namespace quorlen

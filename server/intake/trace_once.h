#pragma once
// A request file that cannot be taken or read stays in its folder and is met
// again on every pass of the request loop: why is traced once per process for
// each file name and reason, not once a second.
#include <string>

namespace quorlen {

// Traces the text (always, as an error) unless this reason was already traced
// for this file name.
void TraceOnce(const std::string& reason, const std::string& fileName, const std::string& text);

}  // namespace quorlen

#pragma once
// The request-file log of the first processor's installation ("C:\TWL\QVSDat",
// one scrambled request text a line) as support staff read it in the reports
// window: only behind the installation's access value, every card number of
// the texts masked, and every reading on record as a report-view entry.
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kRequestFileLogPath = "C:\\TWL\\QVSDat";
inline constexpr const char* kRequestFileLogNotFound = "Request file log not found.";
inline constexpr const char* kRequestFileLogViewEntry = "Request File Log";

// True when the typed text is the access value exactly (case and length).
// The value is kept scrambled in etc/keys.ini and unscrambled for this
// comparison only.
bool RequestFileLogAccessMatches(const std::string& typed);

// The text with every run of 12 or more digits passed through MaskAccount:
// the log holds request texts, and a run that long is taken as a card number.
std::string MaskDigitRuns(const std::string& text);

// The log's lines in file order, each unscrambled and masked; the one line
// kRequestFileLogNotFound when there is no log.
std::vector<std::string> ReadRequestFileLog();

// With the right access value: true, `lines` set to the log's lines and the
// report-view entry written. With a wrong one: false and nothing changes.
bool LoadRequestFileLog(const std::string& typed, std::vector<std::string>& lines);

}  // namespace quorlen

#pragma once
// The road of a report list's query to the processing server, for a list on a
// computer without the transaction database: the query line goes into the
// server's transaction folder as a ".QVXMLREQ" request and the list reads the
// ".QVXMLANS" answer back. The report classes reach it only through this
// interface, so they never depend on the terminal; the terminal program
// installs its implementation at start, the server none, and tests install a
// recording one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

class TReportQueryPath {
 public:
  virtual ~TReportQueryPath() = default;
  // Writes the query line and waits for the server's answer, keeping the
  // program's windows alive; the answer file's path, or empty when no answer
  // came in time. Raises EQuorlenError when the request cannot be written.
  virtual std::string Ask(const std::string& queryLine) = 0;
};

// The installed path; null while none is installed (the report lists then
// cannot load from a server).
std::shared_ptr<TReportQueryPath> CurrentReportQueryPath();
// Installs a path (nullptr: none); gives the previous one.
std::shared_ptr<TReportQueryPath> SetReportQueryPath(std::shared_ptr<TReportQueryPath> path);

// The caption of the status window while a list waits for the server.
inline constexpr const char* kQueryingServer = "Querying Quorlen Server";

// One query line: every field in double quotes, joined by ",". A field that
// holds a line break raises EQuorlenError (it would split the query).
std::string ReportQueryLine(const std::vector<std::string>& fields);

// Asks the installed path with the status window "Querying Quorlen Server"
// shown for the whole wait and hidden however it ends. When an answer came,
// hands its path to `readAnswer` and then deletes the answer file, whether it
// could be read or not. False when no answer came. Raises EQuorlenError when
// no path is installed or the query cannot be written.
bool AskReportQuery(const std::vector<std::string>& fields,
                    const std::function<void(const std::string& answerPath)>& readAnswer);

}  // namespace quorlen

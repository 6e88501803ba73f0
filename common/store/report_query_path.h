#pragma once
// The road of a report list's query to the processing server, for a list on a
// computer without the transaction database: the query line goes into the
// server's transaction folder as a ".QVXMLREQ" request and the list reads the
// ".QVXMLANS" answer back. The report classes reach it only through this
// interface, so they never depend on the terminal; the terminal program
// installs its implementation at start, the server none, and tests install a
// recording one.
#include <memory>
#include <string>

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

}  // namespace quorlen

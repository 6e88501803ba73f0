#pragma once
// The terminal's report-query path: the query line written as a ".QVXMLREQ"
// request into the server's transaction folder, like any request of the
// terminal, and the wait without a dialog for its ".QVXMLANS" answer.
#include <memory>

#include "common/store/report_query_path.h"
#include "common/submission/submission_services.h"

namespace quorlen {

class TReportQueryFiles : public TReportQueryPath {
 public:
  explicit TReportQueryFiles(TSubmissionServices services = DefaultSubmissionServices());
  std::string Ask(const std::string& queryLine) override;

 private:
  TSubmissionServices services_;
};

}  // namespace quorlen

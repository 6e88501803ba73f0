/*
 * Writes a report query as a request file and waits for its answer, giving an empty path when the
 * wait fails.
 */
#include "terminal/submission/report_query_files.h"

#include "common/submission/answer_wait.h"
#include "common/submission/cc_term_trans.h"

namespace quorlen {

TReportQueryFiles::TReportQueryFiles(TSubmissionServices services) : services_(std::move(services)) {}

std::string TReportQueryFiles::Ask(const std::string& queryLine) {
  std::string answerPath;
  {
    // The block ends the writer and its settings before the wait begins.
    TCCTermTrans writer(services_);
    answerPath = writer.WriteRequestFile(queryLine, "QVXMLREQ", "QVXMLANS");
  }
  TAnswerWait wait(answerPath, 1, GetTransactionTimeout(), services_);
  return WaitWithoutDialog(wait) ? answerPath : std::string();
}

}  // namespace quorlen

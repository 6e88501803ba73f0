/*
 * Answers a request that the loop did not take. Giving it up comes first and decides who answers;
 * then each line that reads gets a not-sent answer, and the trace comes last with the lines
 * answered. A std::exception on the way is traced and does not stop that closing report.
 */
#include "server/loop/not_taken_requests.h"

#include <vector>

#include "common/system/transact_log.h"
#include "server/core/not_sent_lines.h"
#include "server/intake/qv_tran_file.h"
#include "server/loop/unanswered_ip_requests.h"

namespace quorlen {

std::string NotTakenText(TNotTakenWhy why, std::chrono::seconds waited) {
  if (why == TNotTakenWhy::Stop) return "closed by the server's stop";
  return "closed after " + std::to_string(waited.count()) + " s, never taken";
}

bool AnswerNotTaken(TRequest& request, TNotTakenWhy why, std::chrono::seconds waited) {
  if (!request.GiveUp()) return false;
  const char* words = why == TNotTakenWhy::Stop ? kStoppedBeforeSent : kNotTakenInTime;
  std::vector<TQVTran> answered;
  TQVTranFile file;
  try {
    // Read as the loop reads it and answered as the loop answers a line the
    // stop kept from its host.
    if (file.Load(request)) {
      for (int index = 0; index < file.Count(); ++index) {
        TQVTran tran;
        // A line that does not read gets no answer here and is absent from the reported list.
        if (!file.GetTran(index, tran)) continue;
        SetNotSent(tran, words);
        file.AddAnswer(tran);
        answered.push_back(tran);
      }
      (void)file.Finish(request);
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("IP Request Error - ") + e.what());
  }
  // Clear has its own try, so it also runs after a failed load, and a std::exception from it still
  // lets the report below run.
  try {
    file.Clear();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("IP Request Error - ") + e.what());
  }
  ReportNotTakenIPRequest(request, NotTakenText(why, waited), answered);
  return true;
}

}  // namespace quorlen

/*
 * Picks the error text for one server load; `read` is looked at only once an answer came.
 */
#include "common/store/report_query_error.h"

namespace quorlen {

std::string ReportQueryError(bool answered, const TDataPacketRead& read) {
  if (!answered) return kQueryTimedOut;
  if (!read.Loaded) return kQueryAnswerUnreadable;
  if (read.Success == "F") return kQueryLoadFailed;
  return {};
}

}  // namespace quorlen

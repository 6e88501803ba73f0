/*
 * Turns a record into a declined, not-sent answer, clearing old results before the new description
 * goes in.
 */
#include "server/core/not_sent_lines.h"

#include "common/com/outcome_words.h"

namespace quorlen {

void SetStoppedBeforeSent(TQVTran& tran) { SetNotSent(tran, kStoppedBeforeSent); }

void SetNotSent(TQVTran& tran, const char* why) {
  tran.ClearResults();
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = WithNotSent(why);
}

}  // namespace quorlen

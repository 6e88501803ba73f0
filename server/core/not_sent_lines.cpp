#include "server/core/not_sent_lines.h"

#include "common/com/outcome_words.h"

namespace quorlen {

void SetStoppedBeforeSent(TQVTran& tran) {
  tran.ClearResults();
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = WithNotSent(kStoppedBeforeSent);
}

}  // namespace quorlen

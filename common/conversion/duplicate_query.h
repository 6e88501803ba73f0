#pragma once
// The statement of the duplicate test of imported rows.
#include <string>

#include "common/store/qv_database.h"

namespace quorlen {

// The select of the stored rows with these six values, which go to `params`:
// an empty type code or amount compares as 0 and an empty text as "na", which
// matches NULL columns. The type code and amount must be whole numbers;
// anything else raises EQuorlenError.
std::string DuplicateQuerySql(const std::string& tranType, const std::string& accountX, const std::string& amount,
                              const std::string& dateTimeLocal, const std::string& hostTransId,
                              const std::string& approvalCode, TQVParams& params);

}  // namespace quorlen

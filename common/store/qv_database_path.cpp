// Where the transaction database lives: kept apart so that tools and tests
// that open a database by its path do not need the installation lookup.
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

TQVDatabase::TQVDatabase() : TQVDatabase(GetDatabasePath()) {}

std::string TQVDatabase::GetDatabasePath() { return MapPath(JoinPath(InstallDir(), "History\\tran.qdb")); }

}  // namespace quorlen

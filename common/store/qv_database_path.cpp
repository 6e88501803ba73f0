// Where the transaction database lives: kept apart so that tools and tests
// that open a database by its path do not need the installation lookup.
#include "common/store/database_identity.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

// The installation's database: the file first opened is the one every later
// call that moves money checks it still works on (database_identity.h).
TQVDatabase::TQVDatabase() : TQVDatabase(GetDatabasePath()) { NoteDatabaseOpened(GetDatabasePath()); }

std::string TQVDatabase::GetDatabasePath() { return MapPath(JoinPath(InstallDir(), "History\\tran.qdb")); }

}  // namespace quorlen

#include "common/store/late_answer_notices.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>

#include "common/store/qv_database.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kNoticeTable =
    "create table if not exists QVLATENOTICE (NOTICEID integer primary key autoincrement, NOTICE varchar(400))";

bool HasNoticeTable(TQVDatabase& database) {
  database.ExecWaiting("select 1 from sqlite_master where type = 'table' and name = 'QVLATENOTICE'");
  return database.Next();
}

std::string Shown(std::string text) {
  if (text.size() > kLateAnswerNoticeWidth) text.resize(kLateAnswerNoticeWidth);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// What the database file was at the last look: a write of any program changes it.
struct TLook {
  std::string path;
  struct timespec modified {};
  off_t size = -1;
};

std::mutex lookMutex;
TLook lastLook;

}  // namespace

void PostLateAnswerNotice(TQVDatabase& database, const std::string& text) {
  database.Exec(kNoticeTable);
  database.Exec("insert into QVLATENOTICE (NOTICE) values (?)", {Shown(text)});
}

std::vector<std::string> TakeLateAnswerNotices(TQVDatabase& database) {
  std::vector<std::string> notices;
  if (!HasNoticeTable(database)) return notices;
  database.RunWriteTransaction([&] {
    notices.clear();
    database.Exec("select NOTICEID, NOTICE from QVLATENOTICE order by NOTICEID");
    std::string last;
    while (database.Next()) {
      last = database.Column(1).AsString();
      notices.push_back(Shown(database.Column(2).AsString()));
    }
    if (!last.empty()) database.Exec("delete from QVLATENOTICE where NOTICEID <= ?", {last});
  });
  return notices;
}

bool LateAnswerNoticesMayWait() {
  try {
    const std::string path = TQVDatabase::GetDatabasePath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    {
      std::lock_guard lock(lookMutex);
      const bool same = lastLook.path == path && lastLook.size == st.st_size &&
                        lastLook.modified.tv_sec == st.st_mtim.tv_sec &&
                        lastLook.modified.tv_nsec == st.st_mtim.tv_nsec;
      if (same) return false;
      lastLook = {path, st.st_mtim, st.st_size};
    }
    TQVDatabase database;
    if (!HasNoticeTable(database)) return false;
    database.ExecWaiting("select 1 from QVLATENOTICE limit 1");
    return database.Next();
  } catch (const std::exception&) {
    // The pass that comes anyway takes them.
    return false;
  }
}

void TraceLateAnswerNotices() {
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return;
    TQVDatabase database;
    for (const std::string& notice : TakeLateAnswerNotices(database)) TransactLog(true, 0, notice);
  } catch (const std::exception& e) {
    // They stay for the next pass.
    TransactLog(true, 0, std::string("ERROR: late host answers- ") + e.what());
  }
}

}  // namespace quorlen

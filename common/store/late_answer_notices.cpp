#include "common/store/late_answer_notices.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <utility>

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

// What the database file was at a look: a write of any program changes it.
struct TLook {
  std::string path;
  struct timespec modified {};
  off_t size = -1;
  bool operator==(const TLook& other) const {
    return path == other.path && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::mutex lookMutex;
// The file at the last look, and as it was when last read.
TLook lastLook;
TLook lastRead;
// A look found notices waiting: the next trace takes them.
bool noticesSeen = false;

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
    const TLook now{path, st.st_mtim, st.st_size};
    {
      std::lock_guard lock(lookMutex);
      // Read only once the writers rest: a read while they write could make
      // one of them wait its busy pause; a drain's notices wait its end.
      if (!(now == lastLook)) {
        lastLook = now;
        return false;
      }
      if (now == lastRead) return false;
      lastRead = now;
    }
    TQVDatabase database;
    if (!HasNoticeTable(database)) return false;
    database.ExecWaiting("select 1 from QVLATENOTICE limit 1");
    if (!database.Next()) return false;
    std::lock_guard lock(lookMutex);
    noticesSeen = true;
    return true;
  } catch (const std::exception&) {
    // The next look that finds the file at rest reads it again.
    return false;
  }
}

void TraceLateAnswerNotices() {
  {
    std::lock_guard lock(lookMutex);
    if (!std::exchange(noticesSeen, false)) return;
  }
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

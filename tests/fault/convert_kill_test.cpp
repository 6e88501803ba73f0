// QVConvert killed (SIGKILL) at random moments of a conversion and started
// again, then once more to its end: the table must hold the rows of an
// uninterrupted run over the same history, each once, numbered 1..n in local
// time, with nothing of the history or of a plain backup left behind. After
// every kill no card number is in clear anywhere but in the history files
// the run was given, which it has not reached yet; the records that name a
// running row by its id (marks of spooled rows, kept reversal answers) name
// it still.
//
// QUORLEN_FAULT_SEED repeats a run's kill moments; QUORLEN_CONVERT_KILLS sets
// the number of kills (3 by default, kept small for CI).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/kept_reversal_answers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "tests/common/conversion/history_set.h"
#include "tests/fault/fault_seed.h"
#include "tests/support/build_dir.h"
#include "tests/support/card_number_scan.h"
#include "tests/support/real_server.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scoped_time_zone.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::kServiceKey;

constexpr const char* kEncryptedColumns[] = {"ACCOUNT", "CHECK_CHECKNO", "CHECK_MICR", "CHECK_ROUTINGDATA",
                                             "CHECK_CUSTOMERID"};

std::string QVConvert() {
  return std::filesystem::canonical(testing::BuildDir() + "/server/shell/QVConvert").string();
}

int KillCount() {
  const char* given = std::getenv("QUORLEN_CONVERT_KILLS");
  return given != nullptr ? std::max(1, std::atoi(given)) : 3;
}

// One system root with its own key service, a history and running rows.
class ConversionRoot {
 public:
  ConversionRoot() {
    const testing::THistoryWriter write = [this](const std::string& relative, const std::string& bytes) {
      root_.Write(relative, bytes);
    };
    testing::WriteFirstMerchant(write);
    service_ = std::make_unique<testing::RunningKeyService>();
    RearmKeyFetch();
    lines_ = testing::WriteHistorySet(
        {.creditLines = 2400, .linesPerFile = 300, .oldLines = 25, .loyaltyKey = kServiceKey}, write);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
      if (entry.is_regular_file() && entry.path().extension() == ".dat") history_.insert(entry.path().string());
    }
    TQVDatabase store(TQVDatabase::GetDatabasePath());
    store.VerifyAndUpgrade();
    for (int i = 0; i < 30; ++i) {
      TQVTransactionValues running;
      running.QVPROCESSOR = "1";
      running.TRANTYPE = "1";
      running.AMT = std::to_string(i);
      running.HOSTTRANSID = "live" + std::to_string(i);
      running.DATE_TIME_LOCAL = "2005-03-01 0" + std::to_string(i % 8) + ":00:00";
      // Each with the mark of its spool identity; every third with a kept
      // reversal answer: records that name the row by its id.
      EXPECT_TRUE(store.InsertSpooledTransaction(running, ServerRowWriter(), Identity(i)));
      if (i % 3 == 0) {
        EXPECT_TRUE(KeepReversalClaim(IdOf(store, i), Claim(i)));
      }
    }
  }

  static std::string Identity(int i) { return "live" + std::to_string(i) + "@kill"; }
  static std::string Claim(int i) { return std::to_string(100 + i) + "@1700000000"; }
  static std::string IdOf(TQVDatabase& store, int i) {
    store.Exec("select QVID from QVTRANSACTION where HOSTTRANSID = ?", {"live" + std::to_string(i)});
    return store.Next() ? store.Column(1).AsString() : "none";
  }

  // What of the records that name a running row names another one now.
  std::vector<std::string> RecordsNamingAnotherRow() const {
    std::vector<std::string> wrong;
    TQVDatabase store(TQVDatabase::GetDatabasePath());
    for (int i = 0; i < 30; ++i) {
      const std::string id = IdOf(store, i);
      std::string marked;
      if (!store.SpooledRowId(Identity(i), marked) || marked != id) wrong.push_back("mark of live" + std::to_string(i));
      if (i % 3 != 0) continue;
      const std::optional<TKeptReversalAnswer> kept = KeptReversalAnswerOf(id);
      if (!kept || kept->Claim != Claim(i)) wrong.push_back("kept answer of live" + std::to_string(i));
    }
    if (KeptReversalAnswers().size() != 10) wrong.push_back("kept answers other than the ten");
    return wrong;
  }
  ~ConversionRoot() {
    service_.reset();
    RearmKeyFetch();
  }

  // Runs QVConvert; with a `kill` delay it is killed then, unless it ended
  // before. True when it ran to its end with status 0.
  bool Run(std::optional<std::chrono::microseconds> kill = std::nullopt) {
    const pid_t pid = testing::Start({QVConvert()}, root_.File("qvconvert.out"));
    if (pid < 0) return false;
    if (kill) {
      std::this_thread::sleep_for(*kill);
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return testing::WaitExit(pid, 120s) == 0;
  }

  // Every row but its id, card values decrypted, sorted; and the ids and
  // NEXTQVID in `ids`.
  std::vector<std::string> Rows(std::vector<std::string>& ids, std::string& next) {
    TQVDatabase store(TQVDatabase::GetDatabasePath());
    std::vector<std::string> rows;
    const TQVEncrypt cipher(kServiceKey);
    store.ForEachRow("select * from QVTRANSACTION order by DATE_TIME_LOCAL, QVID", [&](const TQVStreamRow& r) {
      std::string row;
      for (int c = 0; c < r.ColumnCount(); ++c) {
        const std::string& name = r.Names()[static_cast<std::size_t>(c)];
        std::string value(r.Text(c));
        if (name == "QVID") {
          ids.push_back(value);
          continue;
        }
        if (std::find(std::begin(kEncryptedColumns), std::end(kEncryptedColumns), name) !=
            std::end(kEncryptedColumns)) {
          std::string plain;
          if (cipher.TryDecryptString(value, plain)) value = plain;
        }
        row += name + "=" + value + "|";
      }
      rows.push_back(row);
    });
    store.Exec("select NEXTQVID from QVTRANID");
    next = store.Next() ? store.Column(1).AsString() : "";
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Files that must not outlive a finished conversion.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> left;
    for (const char* folder : {"Quorlen", "TWL", "FZ"}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.File(folder))) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".dat") || name.ends_with(".qvconvert")) left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // Card numbers in clear outside the history files the run was given (and
  // a rewrite of one of them a kill left half written beside it, in clear as
  // the file itself, which the next run removes).
  std::vector<std::string> ClearCardNumbers() const {
    std::vector<std::string> found;
    for (const testing::TCardNumberHit& hit : testing::ScanForCardNumbers(root_.Path())) {
      const std::filesystem::path file(hit.file);
      const bool besideHistory = std::any_of(history_.begin(), history_.end(), [&](const std::string& h) {
        return std::filesystem::path(h).parent_path() == file.parent_path();
      });
      if (history_.contains(hit.file) || (besideHistory && IsInterruptedWriteName(file.filename().string()))) {
        continue;
      }
      found.push_back(hit.file + ": " + hit.masked);
    }
    return found;
  }

  long Lines() const { return lines_; }

 private:
  testing::TempRoot root_;
  std::unique_ptr<testing::RunningKeyService> service_;
  long lines_ = 0;
  std::set<std::string> history_;
};

class ConvertKillTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone eastern_{"EST5EDT,M3.2.0,M11.1.0"};
};

TEST_F(ConvertKillTest, AConversionKilledAnywhereAndRunAgainGivesTheRowsOfACleanRun) {
  std::vector<std::string> cleanIds;
  std::string cleanNext;
  std::vector<std::string> clean;
  std::chrono::microseconds cleanTime{};
  {
    ConversionRoot root;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(root.Run());
    cleanTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    clean = root.Rows(cleanIds, cleanNext);
    EXPECT_EQ(root.RecordsNamingAnotherRow(), std::vector<std::string>{});
    ASSERT_EQ(static_cast<long>(clean.size()), root.Lines() + 30);
  }

  const unsigned seed = testing::FaultSeed();
  SCOPED_TRACE("QUORLEN_FAULT_SEED=" + std::to_string(seed) + " repeats this run's kill moments");
  std::mt19937 random(seed);
  ConversionRoot root;
  std::uniform_int_distribution<long> moment(0, cleanTime.count());
  for (int kill = KillCount(); kill > 0; --kill) {
    const std::chrono::microseconds at(moment(random));
    if (root.Run(at)) break;  // it ended before the kill: the conversion is done
    EXPECT_EQ(root.ClearCardNumbers(), std::vector<std::string>{}) << "killed after " << at.count() << " us";
  }
  ASSERT_TRUE(root.Run());

  std::vector<std::string> ids;
  std::string next;
  const std::vector<std::string> rows = root.Rows(ids, next);
  EXPECT_EQ(rows.size(), clean.size());
  std::vector<std::string> missing, extra;
  std::set_difference(clean.begin(), clean.end(), rows.begin(), rows.end(), std::back_inserter(missing));
  std::set_difference(rows.begin(), rows.end(), clean.begin(), clean.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " doubled or changed, first: " << extra.front();
  // Ids 1..n in local-time order, and the counter after them.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(ids[i], std::to_string(i + 1)) << "row " << i;
  }
  EXPECT_EQ(next, std::to_string(ids.size() + 1));
  EXPECT_EQ(root.LeftOver(), std::vector<std::string>{});
  EXPECT_EQ(root.ClearCardNumbers(), std::vector<std::string>{});
  EXPECT_EQ(root.RecordsNamingAnotherRow(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorlen

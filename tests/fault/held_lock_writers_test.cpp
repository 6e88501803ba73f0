// Three processes store rows through TQVDatabase::InsertTransaction at once
// while a fourth connection takes the database's lock for random short
// periods, some longer than the writers' retry rule allows: no row is lost or
// stored half, none is stored twice, and every failure reaches its caller.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/fd_io.h"
#include "platform/system_root.h"
#include "tests/fault/fault_seed.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr int kWriters = 3;
constexpr int kRowsEach = 40;
// The writers' retry rule: 6 attempts 10 ms apart. A lock held longer than
// that makes an insert fail.
constexpr TQVRetryPolicy kRetryRule{6, 10ms};

std::string Receipt(int writer, int row) { return "W" + std::to_string(writer) + "-" + std::to_string(row); }
// A different card number for every row.
std::string Account(int writer, int row) { return "40000000" + std::to_string(10000000 + writer * 1000 + row); }

// One writer process: its rows in order, one line per insert on `out`:
// the receipt, then "stored" or "failed" and the reason.
// A writer works like a processor link: a row now and then, not back to back.
[[noreturn]] void Writer(const std::string& path, int writer, unsigned seed, int out) {
  TQVDatabase::SetDefaultRetryPolicy(kRetryRule);
  std::mt19937 random(seed);
  int code = 0;
  try {
    TQVDatabase database(path);
    for (int row = 0; row < kRowsEach; ++row) {
      TQVTransactionValues values;
      values.QVPROCESSOR = "3";
      values.TRANTYPE = "402";
      values.ACCOUNT = Account(writer, row);
      values.ACCOUNTX = "XXXXXXXXXXXX" + values.ACCOUNT.substr(values.ACCOUNT.size() - 4);
      values.AMT = std::to_string(100 + row);
      values.RECEIPTNO = Receipt(writer, row);
      std::string outcome;
      try {
        outcome = database.InsertTransaction(values) ? "stored" : "failed (false)";
      } catch (const EQuorlenError& e) {
        outcome = std::string("failed ") + e.what();
      }
      if (!WriteAll(out, values.RECEIPTNO + " " + outcome + "\n")) code = 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
    }
  } catch (...) {
    code = 2;
  }
  ::close(out);
  ::_exit(code);
}

class HeldLockWritersTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    path_ = root_.File("History/tran.qdb");
    TQVDatabase(path_).VerifyAndUpgrade();
  }

  // Takes the lock the way the mode says: a write lock (IMMEDIATE), the
  // whole database (EXCLUSIVE), or a reader's lock that lets a writer in but
  // keeps it from committing (a read inside a transaction).
  static bool TakeLock(TQVDatabase& holder, int mode) {
    try {
      if (mode == 0) holder.Exec("BEGIN IMMEDIATE");
      if (mode == 1) holder.Exec("BEGIN EXCLUSIVE");
      if (mode == 2) {
        holder.Exec("BEGIN");
        holder.Exec("select count(*) from QVTRANSACTION");
      }
      return true;
    } catch (const EQuorlenError&) {
      holder.TryExec("ROLLBACK");
      return false;
    }
  }

  const testing::NewInstallationKeyService keyService_;
  std::string path_;
};

TEST_F(HeldLockWritersTest, EveryInsertIsStoredOnceOrReportedAsFailed) {
  const unsigned seed = testing::FaultSeed();
  SCOPED_TRACE("QUORLEN_FAULT_SEED=" + std::to_string(seed) + " repeats this run");
  std::mt19937 random(seed);

  std::vector<pid_t> writers;
  std::vector<int> reports;
  for (int w = 0; w < kWriters; ++w) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(channel[0]);
      Writer(path_, w, seed + 1 + static_cast<unsigned>(w), channel[1]);
    }
    ::close(channel[1]);
    writers.push_back(pid);
    reports.push_back(channel[0]);
  }

  // The fourth connection, until every writer has finished. It waits for the
  // lock it asks for (SQLite's own busy wait), so that it gets it between
  // the writers' turns; its first hold outlasts the retry rule.
  TQVDatabase holder(path_);
  holder.Exec("PRAGMA busy_timeout = 2000");
  int held = 0;
  int heldTooLong = 0;
  std::vector<int> exitCodes(kWriters, -1);
  // Bounded: a writer that hangs is ended and fails the test.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (bool any = true; any;) {
    if (std::chrono::steady_clock::now() > deadline) {
      for (int w = 0; w < kWriters; ++w) {
        if (exitCodes[w] == -1) ::kill(writers[w], SIGKILL);
      }
    }
    const int mode = static_cast<int>(random() % 3);
    const bool tooLong = held == 0 || random() % 3 == 0;
    const auto hold = std::chrono::milliseconds(tooLong ? 80 + random() % 70 : 1 + random() % 30);
    if (TakeLock(holder, mode)) {
      ++held;
      heldTooLong += tooLong ? 1 : 0;
      std::this_thread::sleep_for(hold);
      holder.TryExec("ROLLBACK");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
    any = false;
    for (int w = 0; w < kWriters; ++w) {
      if (exitCodes[w] != -1) continue;
      int status = 0;
      if (::waitpid(writers[w], &status, WNOHANG) == writers[w]) {
        exitCodes[w] = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
      } else {
        any = true;
      }
    }
  }
  EXPECT_GT(held, 0);
  EXPECT_GT(heldTooLong, 0);

  // What each writer was told, insert by insert.
  std::map<std::string, bool> told;  // receipt -> stored
  std::vector<std::vector<std::string>> storedInOrder(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(exitCodes[w], 0) << "writer " << w;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reports[w], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(reports[w]);
    int lines = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
      const std::string line = text.substr(start, end - start);
      const std::string receipt = line.substr(0, line.find(' '));
      const bool stored = line.find(" stored") != std::string::npos;
      EXPECT_EQ(receipt, Receipt(w, lines)) << line;
      if (!stored) {
        EXPECT_NE(line.find(" failed "), std::string::npos) << line;
      }
      told[receipt] = stored;
      if (stored) storedInOrder[w].push_back(receipt);
    }
    EXPECT_EQ(lines, kRowsEach) << "writer " << w << " was not told the outcome of every insert";
  }

  TQVDatabase reader(path_);
  reader.Exec("select QVID, RECEIPTNO, ACCOUNT from QVTRANSACTION order by QVID");
  std::map<std::string, long long> idOf;
  std::vector<long long> ids;
  const TQVEncrypt cipher;
  while (reader.Next()) {
    const long long id = reader.Column(1).AsInteger();
    const std::string receipt = reader.Column(2).AsString();
    const std::string account = reader.Column(3).AsString();
    EXPECT_TRUE(told.count(receipt) && told[receipt]) << receipt << " stored but its writer was told it failed";
    EXPECT_FALSE(idOf.count(receipt)) << receipt << " stored twice";
    idOf[receipt] = id;
    ids.push_back(id);
    const int w = receipt[1] - '0';
    const int row = std::stoi(receipt.substr(receipt.find('-') + 1));
    EXPECT_NE(account, Account(w, row));
    EXPECT_EQ(cipher.DecryptString(account), Account(w, row)) << receipt;
  }
  std::size_t successes = 0;
  for (const auto& [receipt, stored] : told) successes += stored ? 1 : 0;
  EXPECT_GT(successes, 0u);
  EXPECT_EQ(ids.size(), successes);
  // Unique and handed out without gaps: a failed insert gives its id back.
  for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], static_cast<long long>(k));
  reader.Exec("select NEXTQVID from QVTRANID");
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.Column(1).AsInteger(), static_cast<long long>(successes));
  // Each writer's rows in the order it stored them.
  for (int w = 0; w < kWriters; ++w) {
    for (std::size_t k = 1; k < storedInOrder[w].size(); ++k) {
      EXPECT_LT(idOf[storedInOrder[w][k - 1]], idOf[storedInOrder[w][k]]) << storedInOrder[w][k];
    }
  }
  std::printf("%zu of %d inserts stored, %d locks held (%d past the retry rule)\n", successes, kWriters * kRowsEach,
              held, heldTooLong);
}

}  // namespace
}  // namespace quorlen

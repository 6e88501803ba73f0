// History conversion: a history of N records (mostly credit lines in the
// last layout, one old-layout file of each kind that has upgrades, and the
// fixed files) converted through the converter's core, without its window,
// into a database that already holds rows of the running system. Measured:
// the time per record, the shares of upgrade, import, renumbering and backup
// encryption, and the peak resident memory. Baseline: the same number of
// 68-column rows inserted into a fresh database of the same schema, one
// prepared statement, one transaction per file of the same size. Every record
// must have become one row.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "common/conversion/tran_file_convert.h"
#include "common/crypto/encryption_key.h"
#include "common/store/qv_database.h"
#include "tests/common/conversion/history_set.h"
#include "tests/support/key_service_process.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunningRows = 1000;

// The moments the run passes: the end of the file loop and the start of the
// backups' encryption, from the progress it reports.
class TPhaseClock final : public IConversionProgress {
 public:
  void SetPosition(TConversionBar, int) override {}
  void SetMaximum(TConversionBar bar, int) override {
    if (bar == TConversionBar::ProgressFileEncrypt) encryptionStart = Clock::now();
  }
  void SetText(TConversionLabel label, const std::string& text) override {
    if (label == TConversionLabel::lblFile && text.empty()) filesDone = Clock::now();
  }
  void SetBusy(bool) override {}
  void ProcessMessages() override {}
  Clock::time_point filesDone{};
  Clock::time_point encryptionStart{};
};

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The bare rate: `rows` rows of the converted table's first row, each its own
// id and amount, into a fresh database of the same schema, `perFile` to a transaction.
std::chrono::nanoseconds BareInsert(const std::string& path, const std::vector<std::string>& names,
                                    const std::vector<std::string>& values, long rows, int perFile) {
  {
    TQVDatabase schema(path);
    schema.VerifyAndUpgrade();
  }
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  std::string columns, marks;
  for (std::size_t i = 0; i < names.size(); ++i) {
    columns += (i > 0 ? "," : "") + names[i];
    marks += i > 0 ? ",?" : "?";
  }
  sqlite3_stmt* insert = nullptr;
  const std::string sql = "insert into QVTRANSACTION(" + columns + ") values(" + marks + ")";
  const auto start = Clock::now();
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db);
  for (long row = 0; row < rows;) {
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int n = 0; n < perFile && row < rows; ++n, ++row) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        // Each row its own id and amount: the duplicate index covers the amount.
        if (names[i] == "QVID" || names[i] == "AMT") {
          sqlite3_bind_int64(insert, at, row + 1);
        } else {
          sqlite3_bind_text(insert, at, values[i].c_str(), static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
      }
      Check(sqlite3_step(insert), db);
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(insert);
  const auto spent = Clock::now() - start;
  sqlite3_close(db);
  return spent;
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const long records = options.shortRun ? 4000 : 1000000;
  const int perFile = options.shortRun ? 500 : 20000;
  const int oldLines = options.shortRun ? 20 : 200;
  constexpr int kOldFiles = 12;  // the older-layout and fixed files of history_set.h

  testing::TempRoot root;
  const testing::THistoryWriter write = [&](const std::string& relative, const std::string& bytes) {
    root.Write(relative, bytes);
  };
  testing::WriteFirstMerchant(write);
  const std::string key = "bench key";
  if (!testing::HoldKey(key)) throw std::runtime_error("the key file cannot be written");
  TBenchKeyService service(root);
  RearmKeyFetch();

  const long written = testing::WriteHistorySet(
      {.creditLines = static_cast<int>(records - kOldFiles * oldLines), .linesPerFile = perFile,
       .oldLines = oldLines, .loyaltyKey = key},
      write);
  {
    TQVDatabase store(TQVDatabase::GetDatabasePath());
    store.VerifyAndUpgrade();
    for (int i = 0; i < kRunningRows; ++i) {
      TQVTransactionValues running;
      running.QVPROCESSOR = "1";
      running.TRANTYPE = "1";
      running.AMT = std::to_string(i);
      running.DATE_TIME_LOCAL = fmt::format("2005-02-{:02d} 12:00:00", 1 + i % 28);
      if (!store.InsertTransaction(running)) throw std::runtime_error("a running row was not stored");
    }
  }

  // The run.
  TPhaseClock phases;
  std::chrono::nanoseconds imported{0};
  Clock::time_point importStart{};
  TTranFileConvert convert(&phases);
  convert.CrashHookForTesting = [&](TTranFileConvert::TCrashPoint point, TQVDatabase&) {
    if (point == TTranFileConvert::TCrashPoint::FileLocked) importStart = Clock::now();
    if (point == TTranFileConvert::TCrashPoint::Committed) imported += Clock::now() - importStart;
  };
  const auto start = Clock::now();
  convert.FillFileLists();
  const bool clean = convert.ConvertAllFiles();
  const auto end = Clock::now();
  const long peakKb = PeakResidentKb(::getpid());
  if (!clean) throw EBenchMismatch("the run logged errors; first: " + convert.Errors.front());

  // Every record one row, beside the running ones.
  TQVDatabase store(TQVDatabase::GetDatabasePath());
  store.Exec("select count(*) from QVTRANSACTION where QVVERSION = 'pre-6.0'");
  const long rows = store.Next() ? static_cast<long>(store.Column(1).AsInteger()) : -1;
  const long expected = written + (options.fault ? 1 : 0);
  if (rows != expected) throw EBenchMismatch(fmt::format("{} rows imported, {} records written", rows, expected));
  store.Exec("select * from QVTRANSACTION where QVVERSION = 'pre-6.0' limit 1");
  if (!store.Next()) throw EBenchMismatch("no imported row to copy");
  const std::vector<std::string> names = store.ColumnNames();
  std::vector<std::string> values;
  for (int c = 1; c <= static_cast<int>(names.size()); ++c) values.push_back(store.Column(c).AsString());
  store.Close();

  const auto bare = BareInsert(root.File("bare.qdb"), names, values, written, perFile);

  const auto total = end - start;
  const auto files = phases.filesDone - start;
  const auto upgrade = files - imported;
  const auto renumber = phases.encryptionStart - phases.filesDone;
  const auto encrypt = end - phases.encryptionStart;
  const double perRecordUs = Seconds(total) * 1e6 / static_cast<double>(written);
  const double importUs = Seconds(imported) * 1e6 / static_cast<double>(written);
  const double renumberUs = Seconds(renumber) * 1e6 / static_cast<double>(written + kRunningRows);
  const double bareUs = Seconds(bare) * 1e6 / static_cast<double>(written);
  const auto share = [&](std::chrono::nanoseconds part) { return 100.0 * Seconds(part) / Seconds(total); };
  report.Add("records", "records converted", static_cast<double>(written), "");
  report.Add("us_per_record", "whole run: time per record", perRecordUs, "us");
  report.Add("upgrade_share", "share of the layout upgrades", share(upgrade), "%");
  report.Add("import_share", "share of the import", share(imported), "%");
  report.Add("renumber_share", "share of the renumbering and type fix", share(renumber), "%");
  report.Add("encrypt_share", "share of the backups' encryption", share(encrypt), "%");
  report.Add("import_us_per_record", "import: time per record", importUs, "us");
  report.Add("renumber_us_per_row", "renumbering: time per row", renumberUs, "us");
  report.Add("bare_us_per_row", "bare insert: time per row", bareUs, "us");
  report.Add("peak_rss_kb", "peak resident memory", static_cast<double>(peakKb), "kB");
  report.SetRatio("import_vs_bare", "convert: import time per record / bare insert time per row", importUs / bareUs);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "convert", quorlen::bench::Measure);
}

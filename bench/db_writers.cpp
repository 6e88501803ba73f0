// Database writers: one writer process stores its rows alone into a fresh
// database (the single-writer commit rate), then three writer processes store
// theirs at once into another fresh one. Afterwards the rows are read back:
// their count must equal what the writers reported stored, each writer's
// count its own report, the ids must be unique, and every account must be
// stored encrypted and decrypt to the one written.
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/db_rows.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "tests/support/build_dir.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The system's three row writers at once: the server's insert, KdrCom's and FennickCom's.
const std::vector<std::string> kThreeWriters = {"server", "kdrcom", "fennickcom"};

struct TWriterResult {
  int stored = 0;
  int failed = 0;
  long long begin = 0;
  long long end = 0;
  long long longest = 0;
};

struct TWriters {
  std::vector<TWriterResult> results;  // writer n at n - 1
  int Stored() const {
    int total = 0;
    for (const TWriterResult& r : results) total += r.stored;
    return total;
  }
  int Failed() const {
    int total = 0;
    for (const TWriterResult& r : results) total += r.failed;
    return total;
  }
  // From the first writer's first row to the last writer's last.
  std::chrono::nanoseconds Span() const {
    long long begin = results.front().begin;
    long long end = results.front().end;
    for (const TWriterResult& r : results) {
      begin = std::min(begin, r.begin);
      end = std::max(end, r.end);
    }
    return std::chrono::nanoseconds(end - begin);
  }
  std::chrono::nanoseconds Longest() const {
    long long longest = 0;
    for (const TWriterResult& r : results) longest = std::max(longest, r.longest);
    return std::chrono::nanoseconds(longest);
  }
};

std::string FreshDatabase(const testing::TempRoot& root, const std::string& name) {
  const std::string path = root.File(name);
  TQVDatabase database(path);
  database.VerifyAndUpgrade();
  return path;
}

TWriters RunWriters(const testing::TempRoot& root, const std::string& database, const std::vector<std::string>& kinds,
                    int rows, uint64_t seed) {
  // Started together once every writer has opened the database and has its key.
  const auto startAt = std::chrono::duration_cast<std::chrono::nanoseconds>((Clock::now() + 1s).time_since_epoch());
  std::vector<pid_t> pids;
  for (std::size_t n = 1; n <= kinds.size(); ++n) {
    pids.push_back(testing::Start({testing::BuildDir() + "/bench/bench_db_writer", "--kind", kinds[n - 1],
                                   "--database", database, "--writer", std::to_string(n), "--rows",
                                   std::to_string(rows), "--seed", std::to_string(seed), "--start-at",
                                   std::to_string(startAt.count())},
                                  root.File(fmt::format("writer{}.out", n))));
  }
  TWriters writers;
  for (std::size_t n = 1; n <= pids.size(); ++n) {
    const std::string output = fmt::format("writer{}.out", n);
    if (pids[n - 1] <= 0 || testing::WaitExit(pids[n - 1], 120s) != 0) {
      throw std::runtime_error(fmt::format("writer {} failed: {}", n, root.Read(output)));
    }
    TWriterResult r;
    if (std::sscanf(root.Read(output).c_str(), "stored %d failed %d begin %lld end %lld longest %lld", &r.stored,
                    &r.failed, &r.begin, &r.end, &r.longest) != 5) {
      throw std::runtime_error(fmt::format("writer {} said: {}", n, root.Read(output)));
    }
    writers.results.push_back(r);
  }
  return writers;
}

// Reads every row back and holds it against what the writers reported.
void CheckRows(const std::string& path, const TWriters& writers, int rows, uint64_t seed, int miscount) {
  std::map<int, std::vector<TQVTransactionValues>> written;
  for (std::size_t n = 1; n <= writers.results.size(); ++n) written[int(n)] = WriterRows(seed, int(n), rows);
  TQVDatabase database(path);
  database.Exec("select QVID, CLERK, RECEIPTNO, ACCOUNT from QVTRANSACTION");
  const TQVEncrypt encryption;
  std::set<std::string> ids;
  std::map<int, int> perWriter;
  int count = 0;
  while (database.Next()) {
    ++count;
    ids.insert(database.Column(1).AsString());
    const std::string clerk = database.Column(2).AsString();
    const int index = static_cast<int>(database.Column(3).AsInteger());
    const std::string stored = database.Column(4).AsString();
    const int writer = clerk.size() > 1 ? std::atoi(clerk.c_str() + 1) : 0;
    if (!written.count(writer) || index < 0 || index >= rows || clerk != WriterClerk(writer)) {
      throw EBenchMismatch(fmt::format("a row nobody wrote: CLERK {}, RECEIPTNO {}", clerk, index));
    }
    ++perWriter[writer];
    const std::string& account = written[writer][static_cast<std::size_t>(index)].ACCOUNT;
    std::string plain;
    if (stored == account || !encryption.TryDecryptString(stored, plain) || plain != account) {
      throw EBenchMismatch(fmt::format("writer {} row {}: the account is not the one written, encrypted", writer, index));
    }
  }
  const int reported = writers.Stored() + miscount;
  if (count != reported) {
    throw EBenchMismatch(fmt::format("{} rows in the database, {} reported stored", count, reported));
  }
  for (std::size_t n = 1; n <= writers.results.size(); ++n) {
    if (perWriter[int(n)] != writers.results[n - 1].stored) {
      throw EBenchMismatch(fmt::format("writer {}: {} rows in the database, {} reported stored", n, perWriter[int(n)],
                                       writers.results[n - 1].stored));
    }
  }
  if (static_cast<int>(ids.size()) != count) {
    throw EBenchMismatch(fmt::format("{} rows but {} distinct ids", count, ids.size()));
  }
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int rows = options.shortRun ? 50 : 1000;
  testing::TempRoot root;
  // The writers ask it for the card-data key, as in production.
  TBenchKeyService keyService(root);

  const std::string single = FreshDatabase(root, "one-writer.qdb");
  const TWriters one = RunWriters(root, single, {kThreeWriters.front()}, rows, options.seed);
  CheckRows(single, one, rows, options.seed, 0);

  const std::string shared = FreshDatabase(root, "three-writers.qdb");
  const TWriters three = RunWriters(root, shared, kThreeWriters, rows, options.seed);
  // The bench's own slip: one row more counted than was reported stored.
  CheckRows(shared, three, rows, options.seed, options.fault ? 1 : 0);

  const double oneRate = one.Stored() / Seconds(one.Span());
  const double threeRate = three.Stored() / Seconds(three.Span());
  report.Add("rows_per_writer", "rows per writer", rows, "");
  report.Add("one_rate", "one writer: commit rate", oneRate, "rows/s");
  report.Add("one_ms_per_row", "one writer: time per row", Milliseconds(one.Span()) / one.Stored(), "ms");
  report.Add("three_rate", "three writers: commit rate, all together", threeRate, "rows/s");
  report.Add("three_ms_per_row", "three writers: time per row", Milliseconds(three.Span()) / three.Stored(), "ms");
  report.Add("three_longest_ms", "three writers: longest single insert", Milliseconds(three.Longest()), "ms");
  report.Add("three_failed", "three writers: inserts reported failed", three.Failed(), "");
  report.SetRatio("three_vs_one", "writers: three-writer rate / one-writer rate", threeRate / oneRate);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "writers", quorlen::bench::Measure);
}

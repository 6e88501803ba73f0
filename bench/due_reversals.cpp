// Reversals due that cannot go: two real QorlnSrv (training mode) with the
// first processor over the modem, KdrCom registered, so the reversal runner
// looks at what is due before each request; the one has 1000 rows of unknown
// outcome due a reversal (100 in short mode), the other none. Over the modem
// nothing goes back, so the rows must cost a request nothing: lone requests
// one to each server in turn, 1.05 s apart (the runner's gap between passes
// while requests come is 1 s, so every request may bring a pass), and the
// processor time each server used over them, per request. The rows must be
// left as they were (nothing sent, nothing settled), and every answer is
// checked.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "bench/request_files.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"

namespace quorlen::bench {
namespace {

// KdrCom registered, so that the server holds its objects and the runner
// asks it whether the connection reverses.
void RegisterKdrCom(const testing::TempRoot& root) {
  const pid_t registration = testing::Start({QUORLEN_KDRCOM_PATH, "/RegServer"}, root.File("register.out"));
  if (testing::WaitExit(registration) != 0) throw std::runtime_error("KdrCom /RegServer: " + root.Read("register.out"));
}

// `count` sales of unknown outcome, each due its reversal, as KdrCom leaves them.
void StoreDueRows(int count) {
  ForceDirectories(MapPath("C:\\Quorlen\\History"));
  TQVDatabase database;
  database.VerifyAndUpgrade();
  for (int i = 0; i < count; ++i) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = "4111111111111111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.EXPYYMM = "2712";
    v.AMT = std::to_string(1000 + i);
    v.MERCHANTID = "000000000001";
    v.BANKID = "213500";
    v.RECEIPTNO = v.RECEIPTNO_RAW = fmt::format("D{}", i);
    v.RESULTCODE = kOutcomeUnknownCode;
    if (!database.InsertTransaction(UnknownOutcomeRow(v, kNoUsableAnswer, ReversalDueNote("1")))) {
      throw std::runtime_error(fmt::format("row {} of {} cannot be stored", i + 1, count));
    }
  }
}

// The rows still due as stored, untried and unclaimed.
int UntouchedDueRows() {
  TQVDatabase database;
  database.ExecWaiting("select count(*) from QVTRANSACTION where RESULTCODE = ? and DESCRIPTION like ? and "
                       "coalesce(REVERSALNO, '') = ''",
                       {kOutcomeUnknownCode, "%; " + ReversalDueNote("1")});
  return database.Next() ? static_cast<int>(database.Column(1).AsInteger()) : -1;
}

// Lone requests into each server's folder in turn, `gap` apart; the
// processor time each server used over all of them, per request, in ms.
std::vector<double> CpuPerLoneRequest(const std::vector<const TBenchServer*>& servers, const TRequests& requests,
                                      std::chrono::milliseconds gap) {
  for (const TBenchServer* server : servers) WriteTemporaries(server->MerchantFolder(), requests);
  std::vector<std::chrono::nanoseconds> begin;
  for (const TBenchServer* server : servers) begin.push_back(ProcessCpuTime(server->Pid()));
  for (std::size_t i = 0; i < requests.names.size(); ++i) {
    const TRequests one = OneRequest(requests, i);
    for (const TBenchServer* server : servers) {
      std::this_thread::sleep_for(gap);
      Submit(server->MerchantFolder(), one, 0);
      ReadAnswers(server->MerchantFolder(), one);
    }
  }
  std::vector<double> perRequest;
  for (std::size_t s = 0; s < servers.size(); ++s) {
    perRequest.push_back(Milliseconds(ProcessCpuTime(servers[s]->Pid()) - begin[s]) /
                         static_cast<double>(requests.names.size()));
  }
  return perRequest;
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int due = options.shortRun ? 100 : 1000;
  const int lone = options.shortRun ? 3 : 15;
  testing::TempRoot noneRoot;
  TBenchServer none(noneRoot, 1, [&] { RegisterKdrCom(noneRoot); });
  WaitForATick(none.MerchantFolder());
  testing::TempRoot dueRoot;
  TBenchServer server(dueRoot, 1, [&] {
    RegisterKdrCom(dueRoot);
    StoreDueRows(due);
  });
  WaitForATick(server.MerchantFolder());

  const std::vector<double> cpu =
      CpuPerLoneRequest({&none, &server}, MakeRequests(lone, options.seed, "L"), std::chrono::milliseconds(1050));
  // The second root is in force: its rows must be as they were stored.
  // Under --fault the count expected is one off, as a slip of this program's own.
  const int expected = options.fault ? due + 1 : due;
  const int untouched = UntouchedDueRows();
  if (untouched != expected) {
    throw EBenchMismatch(fmt::format("{} rows due are as stored, {} expected: rows were changed over the modem",
                                     untouched, expected));
  }

  const std::string at = fmt::format(" ({} rows due, modem)", due);
  report.Add("none_due_cpu_ms", "lone request 1.05 s apart: processor time, no row due", cpu[0], "ms");
  report.Add("due_cpu_ms", "lone request 1.05 s apart: processor time" + at, cpu[1], "ms");
  report.SetRatio("due_vs_none",
                  "reversals: lone request CPU: rows due over the modem / none due (goal at most 1.10)",
                  cpu[1] / cpu[0]);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "reversals", quorlen::bench::Measure);
}

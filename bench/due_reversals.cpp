// Reversals due that cannot go: two real QorlnSrv (training mode) with the
// first processor over the modem, KdrCom registered, so the reversal runner
// looks at what is due before each request; the one has 1000 rows of unknown
// outcome due a reversal (100 in short mode), the other none. Over the modem
// nothing goes back, so the rows must cost a request nothing: lone requests
// one to each server in turn, 1.05 s apart (the runner's gap between passes
// while requests come is 1 s, so every request may bring a pass), and the
// processor time each server used over them, per request. The rows must be
// left as they were (nothing sent, nothing settled), and every answer is
// checked. In a full run the same is shown over an IP link whose host is
// gone, where each pass tries one reversal: the rows must stay due.
#include <chrono>
#include <functional>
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
#include "server/installation/default_installation.h"
#include "tests/support/free_port.h"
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

// The rows still due; with `untouched` only those as stored, untried and unclaimed.
int DueRows(bool untouched) {
  TQVDatabase database;
  database.ExecWaiting(std::string("select count(*) from QVTRANSACTION where RESULTCODE = ? and DESCRIPTION like ?") +
                           (untouched ? " and coalesce(REVERSALNO, '') = ''" : ""),
                       {kOutcomeUnknownCode, "%; " + ReversalDueNote("1") + (untouched ? "" : "%")});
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

// The processor time per lone request of a server with no row due and of
// one with `due` rows due, side by side, the first processor's link as
// `link` makes it. Every row must be left due, and as stored unless the link
// may try them (`mayTry`).
std::vector<double> SideBySide(int due, int lone, uint64_t seed, const std::function<void()>& link, bool mayTry,
                               bool fault) {
  testing::TempRoot noneRoot;
  TBenchServer none(noneRoot, 1, [&] {
    link();
    RegisterKdrCom(noneRoot);
  });
  WaitForATick(none.MerchantFolder());
  testing::TempRoot dueRoot;
  TBenchServer server(dueRoot, 1, [&] {
    link();
    RegisterKdrCom(dueRoot);
    StoreDueRows(due);
  });
  WaitForATick(server.MerchantFolder());
  const std::vector<double> cpu =
      CpuPerLoneRequest({&none, &server}, MakeRequests(lone, seed, "L"), std::chrono::milliseconds(1050));
  // The second root is in force. Under --fault the count expected is one
  // off, as a slip of this program's own.
  const int expected = fault ? due + 1 : due;
  const int left = DueRows(!mayTry);
  if (left != expected) {
    throw EBenchMismatch(fmt::format("{} rows due are {}, {} expected", left,
                                     mayTry ? "still due" : "as stored", expected));
  }
  return cpu;
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const int due = options.shortRun ? 100 : 1000;
  const int lone = options.shortRun ? 3 : 15;
  // The default installation's link: the modem, which takes nothing back.
  const std::vector<double> modem = SideBySide(due, lone, options.seed, [] {}, false, options.fault);
  // An IP link whose host is gone: each pass tries one reversal, at most one
  // pass in 10 s, whatever the rows due.
  const testing::ClosedPort deadHost;
  std::vector<double> dead;
  if (!options.shortRun) {
    dead = SideBySide(due, lone, options.seed, [&] {
      TDefaultFirstProcessor link;
      link.ipHost = "127.0.0.1";
      link.ipPort = deadHost.Port();
      PrepareDefaultFirstProcessor(link);
    }, true, false);
  }

  const std::string at = fmt::format(" ({} rows due", due);
  report.Add("none_due_cpu_ms", "lone request 1.05 s apart: processor time, no row due", modem[0], "ms");
  report.Add("due_cpu_ms", "lone request 1.05 s apart: processor time" + at + ", modem)", modem[1], "ms");
  if (!dead.empty()) {
    report.Add("dead_ip_none_due_cpu_ms", "the same over an IP link whose host is gone, no row due", dead[0], "ms");
    report.Add("dead_ip_due_cpu_ms", "the same over an IP link whose host is gone" + at + ")", dead[1], "ms");
    report.Add("dead_ip_due_vs_none", "dead IP link: rows due / none due", dead[1] / dead[0], "x");
  }
  report.SetRatio("due_vs_none",
                  "reversals: lone request CPU: rows due over the modem / none due (goal at most 1.10)",
                  modem[1] / modem[0]);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  return quorlen::bench::RunBenchmark(argc, argv, "reversals", quorlen::bench::Measure);
}

// The benchmark programs as `make bench` and the test suite run them: a short
// run ends well, prints its ratio and writes its entry; the switch that
// breaks the benchmark's own bookkeeping makes it name the mismatch and fail.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "platform/system_root.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

struct TBenchProgram {
  const char* program;
  const char* name;      // in the table and in results.json
  const char* ratio;     // the label of its ratio row
  const char* mismatch;  // what its check says when the switch is on
};

const TBenchProgram kPrograms[] = {
    {"bench_request_drain", "drain", "drain: QorlnSrv rate / bare file protocol rate",
     "request 26 of 50 \\(R00025.req\\) has no answer, and no file of it is left"},
    {"bench_slow_host", "slowhost", "slowhost: first of ten answers / a lone request \\(goal about 1\\)",
     "request 6 of 10 \\(H00005.req\\) has no answer, and no file of it is left"},
    {"bench_ip_path", "ip", "ip: QorlnSrv rate / bare TCP server rate",
     "QorlnSrv: 99 of 100 requests answered as expected; first: client 0, request 0: reply \"\" instead of"},
    {"bench_db_writers", "writers", "writers: three-writer rate / one-writer rate",
     "150 rows in the database, 151 reported stored"},
    {"bench_merchant_folders", "merchants", "merchants: spread rate / one-folder rate",
     "request 1 of 1 \\(S00025.req\\) has no answer, and no file of it is left"},
    {"bench_server_memory", "memory", "memory: peak at the end / peak after the first tenth",
     "request 51 of 100 \\(M000-00050.req\\) has no answer, and no file of it is left"},
    {"bench_long_values_memory", "longvalues", "longvalues: peak with 4 MiB values in hand / idle peak",
     "request 9 of 8 \\(M008.req\\) has no answer, and no file of it is left"},
    {"bench_report_detail", "detail", "detail: load and packet time / bare baseline time",
     "load: 10000 rows, 10001 seeded"},
    {"bench_convert_history", "convert", "convert: import time per record / bare insert time per row",
     "4000 rows imported, 4001 records written"},
    {"bench_due_reversals", "reversals",
     "reversals: lone request CPU: rows due over the modem / none due \\(goal at most 1.10\\)",
     "100 rows due are as stored, 101 expected"},
    {"bench_idle_programs", "idle",
     "idle: the busiest program's idle processor time / bare program's \\(goal at most 2\\)",
     "sale 2 of 2 \\(IDLEGIFT.req\\) has no answer"},
};

void PrintTo(const TBenchProgram& program, std::ostream* out) { *out << program.program; }

class BenchProgramTest : public testing::TempRootTest, public ::testing::WithParamInterface<TBenchProgram> {
 protected:
  // Runs the program in its short mode with the given switch; its exit code.
  int Run(const std::string& extra) {
    std::vector<std::string> argv = {testing::BuildDir() + "/bench/" + GetParam().program, "--short", "--seed", "7",
                                     "--json", root_.File("entry.json")};
    if (!extra.empty()) argv.push_back(extra);
    const pid_t pid = testing::Start(argv, root_.File("output.txt"));
    // Generous: under a heavy load a short run takes many times its time alone.
    return pid > 0 ? testing::WaitExit(pid, 540s) : -1;
  }
  std::string Output() const { return root_.Read("output.txt"); }
};

TEST_P(BenchProgramTest, AShortRunPrintsItsRatioAndWritesItsEntry) {
  ASSERT_EQ(Run(""), 0) << Output();
  const std::regex ratio("(^|\n)ratio +" + std::string(GetParam().ratio) + " +([0-9]+\\.[0-9]+) +x\n");
  std::smatch found;
  const std::string output = Output();
  ASSERT_TRUE(std::regex_search(output, found, ratio)) << output;
  EXPECT_GT(std::stod(found[2]), 0.0) << output;

  const std::string entry = root_.Read("entry.json");
  EXPECT_EQ(entry.rfind("{\"name\": \"" + std::string(GetParam().name) + "\", \"mode\": \"short\", \"seed\": 7,", 0), 0u)
      << entry;
  EXPECT_NE(entry.find("\"ratio\": {\"key\": "), std::string::npos) << entry;
}

TEST_P(BenchProgramTest, ItsCheckNamesTheMismatchItsFaultSwitchMakes) {
  EXPECT_EQ(Run("--fault"), 1) << Output();
  EXPECT_TRUE(std::regex_search(Output(), std::regex(std::string(GetParam().name) + ": MISMATCH: .*" +
                                                     GetParam().mismatch)))
      << Output();
  EXPECT_FALSE(FileExists(root_.File("entry.json")));
}

INSTANTIATE_TEST_SUITE_P(Benchmarks, BenchProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<TBenchProgram>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlen

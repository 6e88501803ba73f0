#include "tests/support/started_program_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorlen::testing {

namespace {

class TStartedProgramReports : public ::testing::EmptyTestEventListener {
 public:
  TStartedProgramReports(std::string folder, std::string options)
      : folder_(std::move(folder)), options_(std::move(options)) {}

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::replace(name.begin(), name.end(), '/', '_');
    testFolder_ = folder_ + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(testFolder_, ignored);
    // Read by the sanitizer of each program started from now on; this
    // program's own reports still go to its output, where CTest shows them.
    const std::string options = options_ + (options_.empty() ? "" : ":") + "log_path=" + testFolder_ + "/report";
    ::setenv("TSAN_OPTIONS", options.c_str(), 1);
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    ::setenv("TSAN_OPTIONS", options_.c_str(), 1);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(testFolder_, error)) {
      std::ifstream in(entry.path());
      std::ostringstream report;
      report << in.rdbuf();
      ADD_FAILURE() << "a program this test started reported a race (" << entry.path().string() << "):\n"
                    << report.str();
    }
  }

 private:
  const std::string folder_;
  const std::string options_;
  std::string testFolder_;
};

}  // namespace

void WatchStartedProgramReports() {
  const char* folder = std::getenv(kStartedProgramReportsVariable);
  if (folder == nullptr || *folder == '\0') return;
  const char* options = std::getenv("TSAN_OPTIONS");
  // After the printer of results: a failure it adds counts against the test that just ran.
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new TStartedProgramReports(folder, options != nullptr ? options : ""));
}

}  // namespace quorlen::testing

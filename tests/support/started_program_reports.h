#pragma once
// The ThreadSanitizer reports of the programs a test starts (the server, the
// link programs it starts in turn, the key service). The sanitizer ends such
// a program with its own status, which the program's starter seldom reads,
// and writes its report where nobody looks: under tests/tsan/ctest.sh, which
// names a folder in kStartedProgramReportsVariable, each test has the
// programs it starts write their reports into a folder of its own there
// (the sanitizer's log_path, inherited with TSAN_OPTIONS), and fails when
// one holds a report at its end. Programs that end after their test are
// read by ctest.sh once every test has run.
namespace quorlen::testing {

inline constexpr const char* kStartedProgramReportsVariable = "QUORLEN_TSAN_REPORTS";

// Watches every test of the program when the variable names a folder.
void WatchStartedProgramReports();

}  // namespace quorlen::testing

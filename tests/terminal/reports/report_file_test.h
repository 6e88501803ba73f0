#pragma once
// The server reports' fixture with the temporary folder of the report files
// inside the test's own system root, and the clock on 14 March 2026.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/reports/report_fixture.h"
#include "tests/terminal/reports/report_test_support.h"

namespace quorlen::testing {

class ReportFileTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    tempFolder_ = root_.File("tmp");
    ForceDirectories(tempFolder_);
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) oldTemp_ = old, hadTemp_ = true;
    setenv("TMPDIR", tempFolder_.c_str(), 1);
    FixClock(2026, 3, 14);
  }
  void TearDown() override {
    if (hadTemp_) setenv("TMPDIR", oldTemp_.c_str(), 1);
    else unsetenv("TMPDIR");
    ReportTest::TearDown();
  }

  // Compares with a golden of this folder; QUORLEN_UPDATE_GOLDEN=1 writes it.
  static void ExpectGolden(const std::string& name, const std::string& text) {
    const std::string path = ReportTestFile("golden/" + name);
    if (std::getenv("QUORLEN_UPDATE_GOLDEN") != nullptr) {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr) << path;
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    EXPECT_EQ(text, ReadTextFile(path)) << name;
  }

  // The file's text, then the file deleted as the caller does.
  static std::string Take(const std::string& path) {
    const std::string text = ReadTextFile(path);
    std::remove(path.c_str());
    return text;
  }

  std::string tempFolder_;
  std::string oldTemp_;
  bool hadTemp_ = false;
};

}  // namespace quorlen::testing

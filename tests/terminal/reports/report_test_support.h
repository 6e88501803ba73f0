#pragma once
// The report data module over the fixtures of this folder, printed onto the
// recording painter, in a system root whose settings name a store or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/reports/dm_reports.h"
#include "terminal/reports/recording_painter.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

inline std::string ReportTestFile(const std::string& relative) {
  return std::string(QUORLEN_REPORT_TEST_DIR) + "/" + relative;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReportsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    FixClock(2026, 3, 14, 9, 30);
    StoreName("");
    CreateReportsModule();
  }
  void TearDown() override {
    FreeReportsModule();
    SettingsTest::TearDown();
  }
  void StoreName(const std::string& name) {
    WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=" + name + "\r\n");
  }
  // Writes `text` as a report file of the root and gives its path.
  std::string ReportFile(const std::string& text, const std::string& name = "report.csv") {
    root_.Write("tmp/" + name, text);
    return root_.File("tmp/" + name);
  }
  // Prints the report over the file as the printing code does.
  TRecordingPainter Print(const std::string& report, const std::string& file) {
    TBandReport* found = dmReports->Report(report);
    EXPECT_NE(found, nullptr) << report;
    TRecordingPainter painter;
    if (found == nullptr) return painter;
    found->Pipeline().SetFileName(file);
    found->Pipeline().Close();
    found->Pipeline().Open();
    found->PrintTo(painter);
    found->Pipeline().Close();
    return painter;
  }
  TRecordingPainter PrintText(const std::string& report, const std::string& text) {
    return Print(report, ReportFile(text));
  }
  // The texts drawn in a band under a column caption, in order.
  static std::vector<std::string> Texts(const TRecordingPainter& painter, const std::string& band,
                                        const std::string& caption) {
    std::vector<std::string> found;
    for (const TReportText& text : painter.texts)
      if (text.band == band && text.caption == caption) found.push_back(text.text);
    return found;
  }
};

}  // namespace quorlen::testing

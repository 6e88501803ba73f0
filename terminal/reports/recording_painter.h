#pragma once
// A painter that draws nothing and keeps what it was given: each text with its
// page, band, column caption and position, and each rule. Its metrics are
// simple and fixed (every character half its font size wide), so what a test
// sees does not depend on the fonts of the machine.
#include <string>
#include <vector>

#include "terminal/reports/report_painter.h"

namespace quorlen {

class TRecordingPainter : public TReportPainter {
 public:
  struct TRule {
    int page;
    double x1, x2, y, weight;
  };

  double TextWidth(const TReportFont& font, const std::string& text) override;
  double LineHeight(const TReportFont& font) override;
  void BeginPage(int page) override;
  void DrawText(const TReportText& text) override;
  void DrawRule(double x1, double x2, double y, double weight) override;

  // One line per text, "band | caption | text", and one per rule, "rule
  // weight", in drawing order, under a "== Page n" line per page.
  std::string Listing() const;
  // The texts of a page (from 1).
  std::vector<TReportText> PageTexts(int page) const;
  int Pages() const { return page_; }

  std::vector<TReportText> texts;
  std::vector<TRule> rules;

 private:
  int page_ = 0;
  std::vector<std::pair<int, std::string>> drawn_;  // page, listing line
};

}  // namespace quorlen

/*
 * Records drawn texts and rules instead of painting them, with fixed formulas for measurements, so
 * a report's layout can be read back as data or as a listing.
 */
#include "terminal/reports/recording_painter.h"

#include <cstdio>

namespace quorlen {

namespace {

constexpr double kPointInMm = 25.4 / 72;

std::string Weight(double weight) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", weight);
  return text;
}

}  // namespace

double TRecordingPainter::TextWidth(const TReportFont& font, const std::string& text) {
  // Every character counts as equally wide: ten at size 12, not bold, give 10 * 12 * 0.5 = 60
  // points, about 21.17 mm.
  return static_cast<double>(text.size()) * font.size * (font.bold ? 0.55 : 0.5) * kPointInMm;
}

double TRecordingPainter::LineHeight(const TReportFont& font) { return font.size * 1.15 * kPointInMm; }

void TRecordingPainter::BeginPage(int page) { page_ = page; }

void TRecordingPainter::DrawText(const TReportText& text) {
  texts.push_back(text);
  drawn_.emplace_back(page_, text.band + " | " + text.caption + " | " + text.text);
}

void TRecordingPainter::DrawRule(double x1, double x2, double y, double weight) {
  rules.push_back({page_, x1, x2, y, weight});
  drawn_.emplace_back(page_, "rule " + Weight(weight));
}

std::string TRecordingPainter::Listing() const {
  std::string listing;
  // A jump from page 1 to 3 writes both headings, so a page without drawings still shows.
  int page = 0;
  for (const auto& [onPage, line] : drawn_) {
    while (page < onPage) listing += "== Page " + std::to_string(++page) + "\n";
    listing += line + "\n";
  }
  return listing;
}

// Goes by the page each text carries, not the one BeginPage set.
std::vector<TReportText> TRecordingPainter::PageTexts(int page) const {
  std::vector<TReportText> found;
  for (const TReportText& text : texts)
    if (text.page == page) found.push_back(text);
  return found;
}

}  // namespace quorlen

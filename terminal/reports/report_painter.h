#pragma once
// What the page-report engine draws with. Positions and sizes are millimetres
// from the top left corner of the paper; fonts are Arial in points. The Qt
// painter of the printer and preview devices and the recording painter of the
// tests implement it.
#include <string>

namespace quorlen {

struct TReportFont {
  double size = 8;
  bool bold = false;
  bool italic = false;
};

enum class TReportAlign { Left, Right };

// One text as placed on a page: within [x, x + width] on the line whose top is
// y, aligned in it; a text wider than its box is drawn narrowed to fit.
struct TReportText {
  int page = 0;
  std::string band;     // "Header", "Footer", "Detail", "GroupHeader1", "GroupFooter2", ...
  std::string caption;  // the caption of the column the text stands in, if any
  std::string text;
  double x = 0;
  double y = 0;
  double width = 0;
  TReportAlign align = TReportAlign::Left;
  TReportFont font;
  // The horizontal scale of every text in the report's columns when the
  // columns had to be narrowed to fit the page: one scale for all, so that
  // no cell is squeezed more than its neighbours.
  double scale = 1;
};

class TReportPainter {
 public:
  virtual ~TReportPainter() = default;
  virtual double TextWidth(const TReportFont& font, const std::string& text) = 0;
  virtual double LineHeight(const TReportFont& font) = 0;
  // Page `page` (from 1) begins; pages come in order, each once.
  virtual void BeginPage(int page) = 0;
  virtual void DrawText(const TReportText& text) = 0;
  // A horizontal rule of `weight` points whose top is y.
  virtual void DrawRule(double x1, double x2, double y, double weight) = 0;
};

}  // namespace quorlen

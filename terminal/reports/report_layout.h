#pragma once
// A page report's layout as data: the pipeline's fields, the page, the title
// and heading, the columns, the groups and the bands, each band a few lines of
// items. One engine (band_report.h) walks every layout.
#include <string>
#include <vector>

#include "terminal/reports/report_painter.h"

namespace quorlen {

enum class TItemKind {
  Label,      // a fixed text (a handler may replace it)
  Field,      // the value of a pipeline field of the current row
  Note,       // a field's value flowing across the page; the line of an empty one takes no room
  Captions,   // the captions of all columns, bold
  ThinRule,   // a rule of weight 0.75 across the page
  ThickRule,  // a rule of weight 1.5 across the page
};

// Items stand in a column, or follow the item before them on their line (the
// first one at the left margin) and may then take the rest of the line,
// wrapped at blanks.
inline constexpr int kFlow = -1;

struct TReportItem {
  TItemKind kind = TItemKind::Label;
  std::string text;  // the label's text or the field's name
  int column = kFlow;
  TReportAlign align = TReportAlign::Left;
  TReportFont font;
  std::string handler;  // text handler: formats the text before it is drawn
  std::string name;     // component name, for handlers and the printing code
};

using TReportLine = std::vector<TReportItem>;

struct TReportBand {
  std::vector<TReportLine> lines;
  std::string beforePrint;  // band handler, run before the band prints
  double minHeight = 0;     // millimetres
};

struct TReportColumn {
  TReportColumn(std::string caption_, std::string field_, TReportAlign align_ = TReportAlign::Left,
                std::string handler_ = {}, double fontSize_ = 8, bool wrap_ = false)
      : caption(std::move(caption_)),
        field(std::move(field_)),
        align(align_),
        handler(std::move(handler_)),
        fontSize(fontSize_),
        wrap(wrap_) {}
  std::string caption;
  std::string field;  // empty: the column holds labels only
  TReportAlign align = TReportAlign::Left;
  std::string handler;
  double fontSize = 8;
  bool wrap = false;  // long values wrap within the column instead of widening it
};

struct TReportGroup {
  std::string field;
  bool newPage = false;       // every group but the first starts a page
  bool keepTogether = false;  // starts a page when it would not fit but fits a page
  TReportBand header;
  TReportBand footer;
};

// The band's line of the layout's columns: each column's field in its column.
struct TReportLayout;
TReportLine ColumnFieldsLine(const TReportLayout& layout);

struct TReportLayout {
  std::string report;
  std::string pipeline;
  std::vector<std::string> fields;  // in file order
  bool landscape = false;
  std::string title;
  std::vector<std::string> headings;  // heading fields, one per line below the title
  std::vector<TReportColumn> columns;
  std::vector<TReportGroup> groups;  // outermost first
  TReportBand detail;                // no lines: the columns' fields (ColumnFieldsLine)
  std::string beforePrint;           // report handler, run before every print
};

}  // namespace quorlen

/*
 * Lays out rows read from a file as pages of bands and draws them on a painter in two passes. The
 * first draws nothing: it finds the column widths and notes the cursor at each page start.
 * FixColumns then sets the column positions, and the second pass replays each page from its
 * cursor. Within a page, Advance turns rows into pending bands, RunPage takes them one by one, and
 * DrawBand, LayLine and Place bring them down to single texts. Members such as row_, painter_ and
 * pass_ hold the run's state, so a report serves one PrintTo at a time.
 */
#include "terminal/reports/band_report.h"

#include <algorithm>
#include <mutex>

#include "common/base/qv_exception.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

constexpr double kLineSpacing = 0.8;   // between lines of text
constexpr double kRuleHeight = 1.6;    // the line a rule takes
constexpr double kFlowGap = 2.5;       // between items that follow each other
constexpr double kMinColumnGap = 2.5;  // between columns
constexpr double kMaxColumnGap = 12;
constexpr double kWrapWidth = 30;  // the widest a wrapping column grows
constexpr double kThinRule = 0.75;
constexpr double kBaseline = 0.8;  // the ascent's share of a line's height
constexpr double kThickRule = 1.5;
const TReportFont kTitleFont{14, true, false};
const TReportFont kDateFont{10, false, false};
const TReportFont kSmallFont{8, false, false};
const TReportFont kCaptionFont{8, true, false};

std::mutex g_deviceMutex;
std::shared_ptr<TReportDevice> g_device;

// Hands out a shared pointer, so a print under way keeps its device alive when SetReportDevice
// puts in another; the lock is not held while printing.
std::shared_ptr<TReportDevice> ReportDevice() {
  std::lock_guard<std::mutex> lock(g_deviceMutex);
  return g_device;
}

bool IsRule(const TReportItem& item) {
  return item.kind == TItemKind::ThinRule || item.kind == TItemKind::ThickRule;
}

}  // namespace

std::shared_ptr<TReportDevice> SetReportDevice(std::shared_ptr<TReportDevice> device) {
  std::lock_guard<std::mutex> lock(g_deviceMutex);
  std::shared_ptr<TReportDevice> previous = std::move(g_device);
  g_device = std::move(device);
  return previous;
}

// ---- The pipeline -----------------------------------------------------------

int TReportPipeline::FieldIndex(const std::string& fieldName) const {
  const auto found = std::find(fieldNames_.begin(), fieldNames_.end(), fieldName);
  return found == fieldNames_.end() ? -1 : static_cast<int>(found - fieldNames_.begin());
}

void TReportPipeline::Open() {
  if (fileName_.empty()) throw EQuorlenError("The report " + name_ + " has no file to read");
  reader_.Open(fileName_);
}

// ---- The report -------------------------------------------------------------

TReportLine ColumnFieldsLine(const TReportLayout& layout) {
  TReportLine line;
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const TReportColumn& column = layout.columns[c];
    // A column without a field gets no item, but the others keep their own index c, so they still
    // stand under their captions.
    if (column.field.empty()) continue;
    line.push_back({TItemKind::Field, column.field, static_cast<int>(c), column.align,
                    {column.fontSize, false, false}, column.handler, {}});
  }
  return line;
}

// pipeline_ is built from layout_, so layout_ must be declared before it in the class.
TBandReport::TBandReport(TReportLayout layout, TReportHandlers* handlers)
    : layout_(std::move(layout)), handlers_(handlers), pipeline_(layout_.pipeline, layout_.fields) {
  if (layout_.detail.lines.empty()) layout_.detail.lines.push_back(ColumnFieldsLine(layout_));
  // groupFields_ runs parallel to layout_.groups: both are read with the same group index. An
  // unknown field is kept as -1.
  for (const TReportGroup& group : layout_.groups) groupFields_.push_back(pipeline_.FieldIndex(group.field));
}

std::string TBandReport::LabelCaption(const std::string& name) const {
  const auto found = captions_.find(name);
  return found == captions_.end() ? std::string() : found->second;
}

void TBandReport::Print() {
  const std::shared_ptr<TReportDevice> device = ReportDevice();
  if (!device) throw EQuorlenError("Reports cannot be printed in this program");
  if (deviceType_ == "Printer") {
    device->Print(*this);
  } else {
    device->Preview(*this);
  }
}

std::string TBandReport::FieldValue(const std::string& fieldName) const {
  // A field that is unknown, or lies beyond the end of a short row, reads as empty.
  const int index = pipeline_.FieldIndex(fieldName);
  return index < 0 || index >= static_cast<int>(row_.size()) ? std::string() : row_[index];
}

int TBandReport::PrintTo(TReportPainter& painter) {
  // Puts the run's state back on every way out, an exception included. The pipeline is closed only
  // when this call set out to open it; one that was active before stays open.
  struct Guard {
    TBandReport& report;
    bool opened;
    ~Guard() {
      if (opened) report.pipeline_.Close();
      report.pass_ = 0;
      report.painter_ = nullptr;
      report.metrics_ = nullptr;
    }
  } guard{*this, !pipeline_.Active()};
  if (guard.opened) pipeline_.Open();
  // metrics_ serves both passes, painter_ only the drawing one: a null painter_ is what makes the
  // first pass measure without drawing.
  metrics_ = &painter;
  painter_ = nullptr;
  printDate_ = FormatDateTime("mm/dd/yyyy", LocalNow());
  if (!layout_.beforePrint.empty() && handlers_ != nullptr) handlers_->BeforePrint(layout_.beforePrint, *this);

  // First pass: the widths, the page breaks and the state at each page start.
  pass_ = 1;
  widths_.assign(layout_.columns.size(), 0);
  // The captions give the least width; Place widens the columns from there as the rows go by.
  for (size_t c = 0; c < layout_.columns.size(); ++c)
    widths_[c] = painter.TextWidth(kCaptionFont, layout_.columns[c].caption);
  pages_.clear();
  TCursor cursor;
  bool more = true;
  while (more) {
    // The totals are saved before the page's bands run their handlers, as part of the cursor kept
    // below. An empty file still gives one page, since RunPage is called before its answer is
    // tested.
    if (handlers_ != nullptr) cursor.totals = handlers_->SaveTotals();
    pages_.push_back(cursor);
    more = RunPage(cursor, static_cast<int>(pages_.size()), nullptr);
  }
  FixColumns();

  // Second pass: each page again from its first row.
  pass_ = 2;
  for (size_t p = 0; p < pages_.size(); ++p) {
    TCursor start = pages_[p];
    // The first pass has run the handlers to the end of the report, so their totals go back to
    // what they were at the start of this page; otherwise rows would be counted twice.
    if (handlers_ != nullptr) handlers_->RestoreTotals(start.totals);
    RunPage(start, static_cast<int>(p) + 1, &painter);
  }
  return PageCount();
}

void TBandReport::FixColumns() {
  const size_t count = widths_.size();
  x_.assign(count, kPageMargin);
  if (count == 0) return;
  const double available = PaperWidth() - 2 * kPageMargin;
  double total = 0;
  for (double width : widths_) total += width;
  const double gaps = static_cast<double>(count - 1);
  double gap = kMinColumnGap;
  columnScale_ = 1;
  // With 200 available and three columns of 220 together, the scale is (200 - 2 * 2.5) / 220,
  // about 0.886, and columns and gaps just fill the width. With 150 together nothing is scaled,
  // and the gap would be (200 - 150) / 2 = 25 but is held at 12.
  if (total + gaps * kMinColumnGap > available) {
    columnScale_ = (available - gaps * kMinColumnGap) / total;
    for (double& width : widths_) width *= columnScale_;
  } else if (count > 1) {
    gap = std::min(kMaxColumnGap, (available - total) / gaps);
  }
  for (size_t c = 1; c < count; ++c) x_[c] = x_[c - 1] + widths_[c - 1] + gap;
}

double TBandReport::ColumnX(int column) const {
  return column >= 0 && column < static_cast<int>(x_.size()) ? x_[column] : kPageMargin;
}

// ---- Bands in row order -----------------------------------------------------

std::vector<TBandReport::TBandRef> TBandReport::BandsBefore(const std::vector<std::string>& row,
                                                            const TCursor& cursor) const {
  const int groups = static_cast<int>(layout_.groups.size());
  // The outermost group whose value changes; it and all groups inside it end and start again, even
  // where an inner value stays the same. With groups 0 and 1, a change in 0 gives footer 1, footer
  // 0, header 0, header 1, detail; a change in 1 alone gives footer 1, header 1, detail.
  int broken = groups;
  for (int g = 0; g < groups; ++g) {
    const int field = groupFields_[g];
    const std::string value = field >= 0 && field < static_cast<int>(row.size()) ? row[field] : std::string();
    // hasRow must be tested first: before the first row groupValues is empty and may not be
    // indexed. A group of an unknown field compares empty with empty, so it breaks only at the
    // first row or together with an outer group.
    if (!cursor.hasRow || value != cursor.groupValues[g]) {
      broken = g;
      break;
    }
  }
  std::vector<TBandRef> bands;
  if (cursor.hasRow)
    for (int g = groups - 1; g >= broken; --g) bands.push_back({TBandRef::Footer, g});
  for (int g = broken; g < groups; ++g) bands.push_back({TBandRef::Header, g});
  bands.push_back({TBandRef::Detail, -1});
  return bands;
}

bool TBandReport::Advance(TCursor& cursor) {
  // A new row is read only once the bands of the last one are used up, so a page can end between
  // the bands of one row.
  if (!cursor.pending.empty()) return true;
  if (cursor.ended) return false;
  TReportFileReader& reader = pipeline_.Reader();
  // All cursors share one reader, which GroupHeight's look ahead and the second pass both move, so
  // a cursor first goes back to its own next row.
  if (reader.Position() != cursor.nextRow) reader.Seek(cursor.nextRow);
  std::vector<std::string> row;
  if (reader.Next(row)) {
    // Compares with the group values of the row before, so it must run ahead of the lines that
    // replace them.
    cursor.pending = BandsBefore(row, cursor);
    cursor.groupValues.clear();
    for (int field : groupFields_)
      cursor.groupValues.push_back(field >= 0 && field < static_cast<int>(row.size()) ? row[field] : std::string());
    cursor.row = std::move(row);
    cursor.hasRow = true;
    cursor.nextRow = reader.Position();
    return true;
  }
  // Keeps the closing footers from being added again at the next call. When no row was read there
  // is no group to close.
  cursor.ended = true;
  if (cursor.hasRow)
    for (int g = static_cast<int>(layout_.groups.size()) - 1; g >= 0; --g)
      cursor.pending.push_back({TBandRef::Footer, g});
  return !cursor.pending.empty();
}

const TReportBand& TBandReport::BandOf(const TBandRef& ref) const {
  if (ref.kind == TBandRef::Header) return layout_.groups[ref.group].header;
  if (ref.kind == TBandRef::Footer) return layout_.groups[ref.group].footer;
  return layout_.detail;
}

std::string TBandReport::BandName(const TBandRef& ref) const {
  if (ref.kind == TBandRef::Detail) return "Detail";
  return std::string(ref.kind == TBandRef::Header ? "GroupHeader:" : "GroupFooter:") + layout_.groups[ref.group].field;
}

// Searches from the innermost group outwards; with -1, RunPage repeats no header.
int TBandReport::CaptionGroup() const {
  for (int g = static_cast<int>(layout_.groups.size()) - 1; g >= 0; --g)
    for (const TReportLine& line : layout_.groups[g].header.lines)
      for (const TReportItem& item : line)
        if (item.kind == TItemKind::Captions) return g;
  return -1;
}

// ---- Pages ------------------------------------------------------------------

double TBandReport::HeaderHeight() {
  // Mirrors the steps of DrawPageFrame: rule, title, one small line for each heading, 1 of space,
  // rule. A change there needs the same change here.
  return kRuleHeight + metrics_->LineHeight(kTitleFont) +
         static_cast<double>(layout_.headings.size()) * metrics_->LineHeight(kSmallFont) + 1 + kRuleHeight;
}

double TBandReport::BodyBottom() {
  return PaperHeight() - kPageMargin - metrics_->LineHeight(kSmallFont) - 2;
}

double TBandReport::GroupHeight(const TCursor& cursor, int group) {
  // Works on a copy of the cursor and puts row_ back at the end, so the caller keeps its place;
  // Advance makes good the moved reader. Counting stops at the group's own footer, or once the
  // height is over a whole body, when the exact figure no longer matters.
  const std::vector<std::string> row = row_;
  const double limit = BodyBottom() - BodyTop();
  TCursor ahead = cursor;
  double height = 0;
  while (Advance(ahead) && height <= limit) {
    // A copy, since the erase below would leave a reference into pending dangling.
    const TBandRef ref = ahead.pending.front();
    ahead.pending.erase(ahead.pending.begin());
    row_ = ahead.row;
    height += BandHeight(BandOf(ref));
    if (ref.kind == TBandRef::Footer && ref.group == group) break;
  }
  row_ = row;
  return height;
}

bool TBandReport::RunPage(TCursor& cursor, int page, TReportPainter* painter) {
  painter_ = painter;
  page_ = page;
  if (painter_ != nullptr) painter_->BeginPage(page);
  bool more = Advance(cursor);
  row_ = cursor.row;
  DrawPageFrame(cursor.row);
  double y = BodyTop();

  // A page that goes on inside the group of the column captions repeats its header.
  const int captionGroup = CaptionGroup();
  if (more && captionGroup >= 0 && cursor.hasRow) {
    // A page that opens with the header of this group or of an outer one gets the captions anyway.
    // The repeated header is drawn without its BeforePrint handler, as the group is not starting
    // anew.
    const TBandRef& first = cursor.pending.front();
    if (!(first.kind == TBandRef::Header && first.group <= captionGroup))
      y = DrawBand(layout_.groups[captionGroup].header, BandName({TBandRef::Header, captionGroup}), y, false);
  }

  bool content = false;
  while (more) {
    const TBandRef ref = cursor.pending.front();
    row_ = cursor.row;
    const TReportBand& band = BandOf(ref);
    // The first band of a page is drawn whatever its height: otherwise a band taller than the
    // body, or a group with newPage, would break again on each new page and PrintTo's loop would
    // never end.
    if (content) {
      if (ref.kind == TBandRef::Header && layout_.groups[ref.group].newPage) break;
      if (ref.kind == TBandRef::Header && layout_.groups[ref.group].keepTogether) {
        const double height = GroupHeight(cursor, ref.group);
        // With a body of 250 and 40 of it left, a group of 60 moves to the next page, while one of
        // 300 starts here, as no page would hold it whole.
        if (y + height > BodyBottom() && height <= BodyBottom() - BodyTop()) break;
      }
      if (y + BandHeight(band) > BodyBottom()) break;
    }
    y = DrawBand(band, BandName(ref), y, true);
    content = true;
    cursor.pending.erase(cursor.pending.begin());
    more = Advance(cursor);
  }
  DrawPageFooter(page);
  return more;
}

void TBandReport::DrawPageFrame(const std::vector<std::string>& row) {
  row_ = row;
  const double left = kPageMargin;
  const double right = PaperWidth() - kPageMargin;
  double y = kPageMargin;
  if (painter_ != nullptr) painter_->DrawRule(left, right, y, kThickRule);
  y += kRuleHeight;
  // The title goes through ItemText, so a caption set under "ppTitle" or the handler
  // "ReportHeader" can replace it; the date below is placed as it is.
  const TReportItem title{TItemKind::Label, layout_.title, kFlow, TReportAlign::Left, kTitleFont, "ReportHeader",
                          "ppTitle"};
  const std::string titleText = ItemText(title);
  Place(title, titleText, "Header", left, y, right - left);
  const TReportItem date{TItemKind::Label, printDate_, kFlow, TReportAlign::Right, kDateFont, {}, "ppPrintDate"};
  Place(date, printDate_, "Header", left,
        y + kBaseline * (metrics_->LineHeight(kTitleFont) - metrics_->LineHeight(kDateFont)), right - left);
  y += metrics_->LineHeight(kTitleFont);
  for (const std::string& heading : layout_.headings) {
    // The headings show the page's first row; without rows they are empty but keep their height.
    const std::string text = FieldValue(heading);
    const TReportItem item{TItemKind::Field, heading, kFlow, TReportAlign::Left, kSmallFont, {}, {}};
    Place(item, text, "Header", left, y, metrics_->TextWidth(kSmallFont, text));
    y += metrics_->LineHeight(kSmallFont);
  }
  y += 1;
  if (painter_ != nullptr) painter_->DrawRule(left, right, y, kThickRule);
}

void TBandReport::DrawPageFooter(int page) {
  const std::string description = "Page " + std::to_string(page) + " of " + std::to_string(PageCount());
  const TReportItem footer{TItemKind::Label, description, kFlow, TReportAlign::Right, kSmallFont, {}, "ppPageDesc"};
  Place(footer, description, "Footer", kPageMargin, PaperHeight() - kPageMargin - metrics_->LineHeight(kSmallFont),
        PaperWidth() - 2 * kPageMargin);
}

// ---- Bands and lines --------------------------------------------------------

std::string TBandReport::ItemText(const TReportItem& item) {
  std::string text;
  // For a field or a note, item.text is the name of the field. For other items a caption set under
  // the item's name replaces the layout's text. A handler has the last word in both cases.
  if (item.kind == TItemKind::Field || item.kind == TItemKind::Note) {
    text = FieldValue(item.text);
  } else {
    const auto caption = captions_.find(item.name);
    text = caption == captions_.end() ? item.text : caption->second;
  }
  if (!item.handler.empty() && handlers_ != nullptr) text = handlers_->GetText(item.handler, item.name, text, *this);
  return text;
}

// Measures with the same LayLine that draws, so both reckon alike. Notes, flowing texts and
// wrapping columns need their text for this: their handlers run here and again on drawing, and
// must give the same answer each time.
double TBandReport::BandHeight(const TReportBand& band) {
  TReportPainter* painter = painter_;
  painter_ = nullptr;
  double height = 0;
  for (const TReportLine& line : band.lines) height += LayLine(line, {}, 0, false);
  painter_ = painter;
  return std::max(height, band.minHeight);
}

double TBandReport::DrawBand(const TReportBand& band, const std::string& bandName, double y, bool runHandler) {
  if (runHandler && !band.beforePrint.empty() && handlers_ != nullptr) handlers_->BeforePrint(band.beforePrint, *this);
  const double top = y;
  for (const TReportLine& line : band.lines) y += LayLine(line, bandName, y, true);
  return std::max(y, top + band.minHeight);
}

double TBandReport::LayLine(const TReportLine& line, const std::string& bandName, double y, bool place) {
  // One empty note takes away the whole line, its other items and its spacing included, and the
  // lines below move up.
  for (const TReportItem& item : line) {
    if (item.kind == TItemKind::Note && ItemText(item).empty()) return 0;
  }
  const double left = kPageMargin;
  const double right = PaperWidth() - kPageMargin;
  // A rule has its line to itself: other items beside it are not drawn.
  for (const TReportItem& item : line) {
    if (!IsRule(item)) continue;
    if (place && painter_ != nullptr)
      painter_->DrawRule(left, right, y + 0.5, item.kind == TItemKind::ThickRule ? kThickRule : kThinRule);
    return kRuleHeight;
  }
  // Texts of smaller fonts stand on the baseline of the line's largest.
  double tallest = 0;
  for (const TReportItem& item : line)
    tallest = std::max(tallest, metrics_->LineHeight(item.kind == TItemKind::Captions ? kCaptionFont : item.font));
  double height = 0;
  double flowX = left;
  for (size_t i = 0; i < line.size(); ++i) {
    const TReportItem& item = line[i];
    const double top = y + kBaseline * (tallest - metrics_->LineHeight(item.font));
    if (item.kind == TItemKind::Captions) {
      for (size_t c = 0; c < layout_.columns.size(); ++c) {
        const TReportColumn& column = layout_.columns[c];
        if (column.caption.empty()) continue;
        const TReportItem caption{TItemKind::Label, column.caption, static_cast<int>(c), column.align, kCaptionFont,
                                  {}, {}};
        if (place) Place(caption, column.caption, bandName, ColumnX(static_cast<int>(c)), y, 0);
      }
      height = std::max(height, metrics_->LineHeight(kCaptionFont));
      continue;
    }
    const double lineHeight = metrics_->LineHeight(item.font);
    if (item.column != kFlow) {
      const bool wrap = layout_.columns[item.column].wrap;
      // Only a wrapping text's height needs the text; a text handler that
      // counts (a summary shown once) runs when the text is drawn.
      if (!place && !wrap) {
        height = std::max(height, lineHeight);
        continue;
      }
      const std::string text = ItemText(item);
      // Wraps at kWrapWidth and not at the column's final width, which the first pass does not
      // know yet; so the wrapped heights, and the page breaks that rest on them, do not change
      // between the passes.
      const std::vector<std::string> pieces =
          wrap ? WrapChars(item.font, text, kWrapWidth) : std::vector<std::string>{text};
      for (size_t p = 0; p < pieces.size() && place; ++p)
        Place(item, pieces[p], bandName, ColumnX(item.column), top + static_cast<double>(p) * lineHeight, 0);
      height = std::max(height, static_cast<double>(pieces.size()) * lineHeight);
      continue;
    }
    const std::string text = ItemText(item);
    const double width = metrics_->TextWidth(item.font, text);
    const bool last = i + 1 == line.size();
    // Only the last item wraps, into the room between flowX and the right margin; flowing items
    // before it stay on one line.
    if (last && flowX + width > right) {
      const std::vector<std::string> pieces = WrapWords(item.font, text, right - flowX);
      for (size_t p = 0; p < pieces.size() && place; ++p)
        Place(item, pieces[p], bandName, flowX, top + static_cast<double>(p) * lineHeight, right - flowX);
      height = std::max(height, static_cast<double>(pieces.size()) * lineHeight);
    } else {
      if (place) Place(item, text, bandName, flowX, top, width);
      height = std::max(height, lineHeight);
    }
    flowX += width + kFlowGap;
  }
  return height + kLineSpacing;
}

void TBandReport::Place(const TReportItem& item, const std::string& text, const std::string& band, double x, double y,
                        double width) {
  const bool inColumn = item.column != kFlow && item.column < static_cast<int>(layout_.columns.size());
  if (painter_ == nullptr) {
    // Here the first pass learns the column widths: a column grows to its widest text, but the
    // text of a wrapping one counts for 30 at most. The 1e9 stands for no limit.
    if (inColumn && pass_ == 1) {
      double& measured = widths_[item.column];
      measured = std::max(measured, std::min(metrics_->TextWidth(item.font, text),
                                             layout_.columns[item.column].wrap ? kWrapWidth : 1e9));
    }
    return;
  }
  TReportText drawn;
  drawn.page = page_;
  drawn.band = band;
  drawn.caption = inColumn ? layout_.columns[item.column].caption : std::string();
  drawn.text = text;
  drawn.x = x;
  drawn.y = y;
  // In a column the caller's width does not count, which is why LayLine passes 0 there.
  drawn.width = inColumn ? widths_[item.column] : width;
  drawn.align = item.align;
  drawn.font = item.font;
  drawn.scale = inColumn ? columnScale_ : 1;
  painter_->DrawText(drawn);
}

std::vector<std::string> TBandReport::WrapChars(const TReportFont& font, const std::string& text, double width) {
  // Starting with one empty piece, an empty text still takes a line. A piece takes its first
  // character even when that alone is too wide, so no piece stays empty and the loop always moves
  // on.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (!pieces.back().empty() && metrics_->TextWidth(font, pieces.back() + c) > width) pieces.emplace_back();
    pieces.back() += c;
  }
  return pieces;
}

std::vector<std::string> TBandReport::WrapWords(const TReportFont& font, const std::string& text, double width) {
  std::vector<std::string> pieces(1);
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    at = blank == std::string::npos ? text.size() : blank + 1;
    // With room for 4 characters, "AB CDEFGH I" gives "AB", "CDEF" and "GH I": the long word
    // starts a new piece and is cut by WrapChars, and its last part stays open for the words that
    // follow.
    const std::string joined = pieces.back().empty() ? word : pieces.back() + " " + word;
    if (metrics_->TextWidth(font, joined) <= width) {
      pieces.back() = joined;
      continue;
    }
    if (!pieces.back().empty()) pieces.emplace_back();
    for (const std::string& part : WrapChars(font, word, width)) {
      if (!pieces.back().empty()) pieces.emplace_back();
      pieces.back() = part;
    }
  }
  return pieces;
}

}  // namespace quorlen

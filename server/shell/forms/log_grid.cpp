/*
 * Feeds a two-column table view straight from the log ring and paints its cells from cached text
 * layouts. The model's row count is what the view was last told, not what the ring holds now, so
 * the ring may move on between two calls of Refresh, which then reports the difference as removals
 * and insertions. The delegate keys its layouts by the serial it gets through the model, not by
 * row number, so they still match their lines after rows leave the front.
 */
#include "server/shell/forms/log_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "common/forms/qt_text.h"

namespace quorlen {

TLogGridModel::TLogGridModel(const TLogRing& ring, QObject* parent)
    : QAbstractTableModel(parent),
      ring_(ring),
      rows_(static_cast<int>(ring.Rows().size())),
      dropped_(ring.Dropped()),
      clears_(ring.Clears()) {}

void TLogGridModel::SetHeadings(const QStringList& headings) {
  headings_ = headings;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Removals are told before insertions, because both are counted from the rows the view knows. With
// 100 rows known, 5 dropped since and 100 held now, rows 0 to 4 go, rows_ falls to 95, and rows 95
// to 99 are inserted.
void TLogGridModel::Refresh() {
  const int size = static_cast<int>(ring_.Rows().size());
  const std::uint64_t gone = ring_.Dropped() - dropped_;
  // A clear, or a shortfall the drop count does not explain, cannot be told as rows leaving the
  // front, so the view starts over. With 100 rows known, 5 gone and 90 held, 95 is less than 100
  // and the model resets.
  if (ring_.Clears() != clears_ || static_cast<std::uint64_t>(size) + gone < static_cast<std::uint64_t>(rows_)) {
    beginResetModel();
    clears_ = ring_.Clears();
    dropped_ = ring_.Dropped();
    rows_ = size;
    endResetModel();
    return;
  }
  if (gone > 0) {
    // The rows the view knows that have left since, from the front.
    const int removed = static_cast<int>(std::min<std::uint64_t>(gone, static_cast<std::uint64_t>(rows_)));
    // More lines may have dropped than the view ever knew, so the count is capped at rows_; with
    // no row known there is no range to remove, but dropped_ still moves on.
    if (removed > 0) {
      beginRemoveRows(QModelIndex(), 0, removed - 1);
      rows_ -= removed;
      endRemoveRows();
    }
    dropped_ = ring_.Dropped();
  }
  if (size > rows_) {
    beginInsertRows(QModelIndex(), rows_, size - 1);
    rows_ = size;
    endInsertRows();
  }
  // The empty first row takes the first line in place.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

int TLogGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TLogGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TLogGridModel::data(const QModelIndex& index, int role) const {
  // Until Refresh has caught up, the ring can hold fewer rows than rows_, so the row is checked
  // against both before the lookup.
  if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= ring_.Rows().size()) {
    return {};
  }
  const TLogRow& row = ring_.Rows()[static_cast<std::size_t>(index.row())];
  if (role == kSerialRole) return QVariant::fromValue<qulonglong>(row.serial);
  if (role != Qt::DisplayRole) return {};
  return ToQString(index.column() == 0 ? row.time : row.text);
}

QVariant TLogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return headings_[section];
}

namespace {

// The low bit holds the column, so a line's two cells have neighbouring keys and keys sort by
// serial: serial 5 gives 10 for the time and 11 for the text.
quint64 LayoutKey(std::uint64_t serial, int column) { return (serial << 1) | (column != 0 ? 1u : 0u); }

}  // namespace

// The text is read only when the key is new, so a serial must keep its text for as long as its
// layout is held. A change of font drops every layout. The reference lasts only until the hash is
// next changed.
TLogGridDelegate::TLayout& TLogGridDelegate::LayoutOf(const QModelIndex& index, const QFont& font) const {
  if (font != font_) {
    layouts_.clear();
    font_ = font;
  }
  const quint64 key = LayoutKey(index.data(TLogGridModel::kSerialRole).toULongLong(), index.column());
  auto it = layouts_.find(key);
  if (it == layouts_.end()) {
    TLayout layout;
    layout.whole.setTextFormat(Qt::PlainText);
    layout.whole.setText(index.data(Qt::DisplayRole).toString());
    layout.whole.prepare(QTransform(), font);
    layout.width = qCeil(layout.whole.size().width());
    it = layouts_.insert(key, layout);
  }
  return *it;
}

void TLogGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // The style draws the cell (its background, selection and focus); the text
  // comes from the line's layout.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;

  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
  TLayout& layout = LayoutOf(index, opt.font);
  const QStaticText* shown = &layout.whole;
  if (layout.width > area.width()) {
    // The shortened text is made again only when the cell's width differs from the one it was cut
    // for.
    if (layout.cutFor != area.width()) {
      layout.cut.setTextFormat(Qt::PlainText);
      layout.cut.setText(QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, area.width()));
      layout.cut.prepare(QTransform(), opt.font);
      layout.cutFor = area.width();
    }
    shown = &layout.cut;
  }
  const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                     : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                            : QPalette::Normal;
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
  painter->setClipRect(area);
  const qreal top = area.top() + (area.height() - shown->size().height()) / 2;
  painter->drawStaticText(QPointF(area.left(), top), *shown);
  painter->restore();
}

QSize TLogGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TLayout& layout = LayoutOf(index, option.font);
  // Adds the same margin on both sides that paint takes off.
  return {layout.width + 2 * (QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1),
          QFontMetrics(option.font).height()};
}

void TLogGridDelegate::ForgetBefore(std::uint64_t serial) {
  // The key of the serial's first column is the lower bound: for serial 5 it is 10, so keys 8 and
  // 9 of serial 4 go and both cells of serial 5 stay.
  const quint64 first = LayoutKey(serial, 0);
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    if (it.key() < first) {
      it = layouts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quorlen

#pragma once
// The monitor window's log grid over the log's rows, at a cost that does not
// grow with them: the model reads the rows where they are kept (no copy, no
// item per cell) and, when the window asks, tells the view only what changed
// since it last looked (rows gone from the front, rows added at the end); the
// delegate lays out each line's text once and draws it from that layout on
// every later paint, so a paint that scrolls the grid shapes no text again.
#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>

#include "server/log/log_ring.h"

namespace quorlen {

class TLogGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The role that gives a row's serial (TLogRow::serial).
  static constexpr int kSerialRole = Qt::UserRole + 1;

  TLogGridModel(const TLogRing& ring, QObject* parent);

  void SetHeadings(const QStringList& headings);
  // Brings the view up to the rows as they are now.
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const TLogRing& ring_;
  QStringList headings_;
  // What the view was last told: its row count, and the ring's counters then.
  int rows_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t clears_ = 0;
};

class TLogGridDelegate : public QStyledItemDelegate {
 public:
  explicit TLogGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Forgets the layouts of lines older than `serial` (they have left the rows).
  void ForgetBefore(std::uint64_t serial);

 private:
  struct TLayout {
    QStaticText whole;
    int width = 0;
    // The line cut to fit a cell narrower than it, for that cell's width.
    QStaticText cut;
    int cutFor = -1;
  };
  TLayout& LayoutOf(const QModelIndex& index, const QFont& font) const;

  mutable QHash<quint64, TLayout> layouts_;
  mutable QFont font_;
};

}  // namespace quorlen

/*
 * Keeps the merchant and store grids of the setup dialog in step with the account lists behind
 * them. An add, modify or delete click goes through Edit, which builds a new TAccountListSetup
 * over the dialog's models, runs one operation on the current row and, if that reports a change,
 * refills the grid, widens it and marks the settings changed. The lists are not kept between
 * calls. An event filter on the form and on both grid viewports fits columns and widths again on
 * show and resize. Controls are looked up by name, so the pages have to be built before the
 * constructor runs.
 */
#include "server/shell/forms/Fmonitorsetup_accounts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

#include "common/forms/auto_size_grid_columns.h"
#include "common/forms/qt_text.h"
#include "server/setup/efsnet_store_setup.h"
#include "server/shell/form_errors.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/shell/forms/Fmultiplemerchants.h"
#include "server/shell/forms/Ftwlmultiplemerchants.h"

namespace quorlen {

namespace {

constexpr const char* kMerchantGrid = "gridTWLMerchantInfo";
constexpr const char* kStoreGrid = "gridConcordMerchantInfo";

// Has the one-argument form that TAccountEditor calls. A merchant has a market type to edit
// besides the id, key and folder that a store has.
bool EditMerchant(TAccountEntry& entry) {
  return EditTWLMerchant(entry.id, entry.key, entry.folder, entry.marketType);
}

bool EditStore(TAccountEntry& entry) { return EditConcordMerchant(entry.id, entry.key, entry.folder); }

// A transaction folder wider than the grid would show only when scrolled to:
// the grid asks for the room of its columns' contents, as far as the screen
// allows, and the dialog (which keeps the size its pages need) widens with it.
// Measured from the contents, not from the grid's own geometry, so a grid on
// a page not shown yet asks for its room when the dialog opens: the window
// does not widen later when that page is chosen.
void WidenToShowEveryColumn(QTableWidget* grid) {
  QWidget* window = grid->window();
  const QFontMetrics metrics(grid->font());
  const int margin = metrics.horizontalAdvance(QStringLiteral("0I"));
  // The scroll bar is counted even while it is not showing, so rows added later do not cover part
  // of the last column with it.
  int needed = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
  // isHidden tells whether the header was hidden on purpose. A test for visibility would also drop
  // the header of a grid whose page is not shown yet.
  if (!grid->verticalHeader()->isHidden()) needed += grid->verticalHeader()->sizeHint().width();
  for (int c = 0; c < grid->columnCount(); ++c) {
    int widest = 0;
    if (const QTableWidgetItem* heading = grid->horizontalHeaderItem(c)) {
      widest = metrics.horizontalAdvance(heading->text());
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
      if (const QTableWidgetItem* item = grid->item(r, c)) {
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
      }
    }
    // A column whose widest text takes 80 pixels, with a margin of 12 and a grid line of 1, adds
    // 93.
    needed += widest + margin + (grid->showGrid() ? 1 : 0);
  }
  // What surrounds the grid: the window beside its page stack, and the page's
  // own margins.
  QWidget* page = grid->parentWidget();
  while (page != nullptr && qobject_cast<QStackedWidget*>(page->parentWidget()) == nullptr) page = page->parentWidget();
  // Stays 0 when no ancestor of the grid sits in a stacked widget; the screen limit then allows
  // for the window frame alone.
  int around = 0;
  if (page != nullptr) {
    around = window->width() - page->parentWidget()->width();
    if (const QLayout* layout = page->layout()) {
      around += layout->contentsMargins().left() + layout->contentsMargins().right();
    }
  }
  if (const QScreen* screen = window->screen()) {
    constexpr int kWindowFrame = 16;
    // On a screen 1280 wide with 200 around the grid, the grid may ask for at most 1280 - 200 - 16
    // = 1064.
    needed = std::min(needed, screen->availableGeometry().width() - around - kWindowFrame);
  }
  // The minimum only grows, so deleting a wide entry does not narrow the grid. It also ends the
  // loop with the event filter: a resize caused here comes back with the same need and changes
  // nothing.
  if (needed > grid->minimumWidth()) grid->setMinimumWidth(needed);
}

}  // namespace

void FillSetupGrid(QTableWidget* grid, const TSetupGrid& content) {
  // Read before clear(), which drops the selection along with the items and headings.
  const int selected = grid->currentRow();
  grid->clear();
  grid->setColumnCount(static_cast<int>(content.headings.size()));
  QStringList headings;
  for (const std::string& heading : content.headings) headings << ToQString(heading);
  grid->setHorizontalHeaderLabels(headings);
  grid->setRowCount(static_cast<int>(content.rows.size()));
  for (int r = 0; r < grid->rowCount(); ++r) {
    const std::vector<std::string>& row = content.rows[static_cast<size_t>(r)];
    // A row may be shorter or longer than the headings: missing cells stay without an item,
    // surplus ones are left out.
    for (int c = 0; c < grid->columnCount() && c < static_cast<int>(row.size()); ++c) {
      grid->setItem(r, c, new QTableWidgetItem(ToQString(row[static_cast<size_t>(c)])));
    }
  }
  // With row 4 of five selected and one entry deleted, clamp(4, 0, 3) selects row 3; with no
  // earlier selection, -1 becomes 0. An empty grid is skipped, because std::clamp needs an upper
  // bound that is not below the lower one.
  if (grid->rowCount() > 0) grid->setCurrentCell(std::clamp(selected, 0, grid->rowCount() - 1), 0);
  AutoSizeGridColumns(grid, true);
}

TSetupAccountPages::TSetupAccountPages(TfrmMonitorSetup& form)
    : QObject(&form), form_(form), merchantEditor_(EditMerchant), storeEditor_(EditStore) {
  setObjectName("AccountPages");
  ConnectClicks(&form_, this,
                {{"btnTWLMerchantAdd", &TSetupAccountPages::btnTWLMerchantAddClick},
                 {"btnTWLMerchantModify", &TSetupAccountPages::btnTWLMerchantModifyClick},
                 {"btnTWLMerchantDelete", &TSetupAccountPages::btnTWLMerchantDeleteClick},
                 {"btnConcordAddMerchant", &TSetupAccountPages::btnConcordAddMerchantClick},
                 {"btnConcordModifyMerchant", &TSetupAccountPages::btnConcordModifyMerchantClick},
                 {"btnConcordDeleteMerchant", &TSetupAccountPages::btnConcordDeleteMerchantClick},
                 {"btnConcordTestMerchant", &TSetupAccountPages::btnConcordTestMerchantClick}});
  // The signal's row and column are dropped, as the slot takes no arguments; the double click has
  // already made its row current, and Edit reads that.
  connect(Grid(TList::Merchants), &QTableWidget::cellDoubleClicked, this,
          &TSetupAccountPages::btnTWLMerchantModifyClick);
  // The viewport is watched instead of the grid, since its width is what the columns share and it
  // also changes when a scroll bar comes or goes.
  for (TList list : {TList::Merchants, TList::Stores}) Grid(list)->viewport()->installEventFilter(this);
  form_.installEventFilter(this);
}

// List reads both editors on each call, so new ones take effect with the next operation.
void TSetupAccountPages::SetEditors(TAccountEditor merchant, TAccountEditor store) {
  merchantEditor_ = std::move(merchant);
  storeEditor_ = std::move(store);
}

QTableWidget* TSetupAccountPages::Grid(TList list) const {
  return form_.Control<QTableWidget>(list == TList::Merchants ? kMerchantGrid : kStoreGrid);
}

// The folder is passed as a function that reads the txtDir box, so it yields the text standing
// there at that moment, saved or not.
TAccountListSetup TSetupAccountPages::List(TList list) const {
  TSetupModels models = form_.Core().Models();
  auto serverFolder = [this] { return FromQString(form_.Control<QLineEdit>("txtDir")->text()); };
  if (list == TList::Merchants) {
    return TAccountListSetup(MerchantAccounts(models.merchant), merchantEditor_, serverFolder);
  }
  return TAccountListSetup(StoreAccounts(models.concord), storeEditor_, serverFolder);
}

// The operation is a plain function pointer, so the slots can pass only lambdas without captures;
// the row reaches them as an argument. It is -1 while the grid has no current row.
void TSetupAccountPages::Edit(TList list, bool (*operation)(TAccountListSetup& list, int index)) {
  Guarded([&] {
    QTableWidget* grid = Grid(list);
    TAccountListSetup entries = List(list);
    // A false result leaves both the grid and the settings mark as they were.
    if (!operation(entries, grid->currentRow())) return;
    // Filling comes before widening, which measures the texts now in the grid.
    FillSetupGrid(grid, entries.Grid());
    WidenToShowEveryColumn(grid);
    form_.ChangeSettings();
  });
}

void TSetupAccountPages::btnTWLMerchantAddClick() {
  Edit(TList::Merchants, [](TAccountListSetup& list, int) { return list.Add(); });
}

void TSetupAccountPages::btnTWLMerchantModifyClick() {
  Edit(TList::Merchants, [](TAccountListSetup& list, int index) { return list.Modify(index); });
}

void TSetupAccountPages::btnTWLMerchantDeleteClick() {
  Edit(TList::Merchants, [](TAccountListSetup& list, int index) { return list.Delete(index); });
}

void TSetupAccountPages::btnConcordAddMerchantClick() {
  Edit(TList::Stores, [](TAccountListSetup& list, int) { return list.Add(); });
}

void TSetupAccountPages::btnConcordModifyMerchantClick() {
  Edit(TList::Stores, [](TAccountListSetup& list, int index) { return list.Modify(index); });
}

void TSetupAccountPages::btnConcordDeleteMerchantClick() {
  Edit(TList::Stores, [](TAccountListSetup& list, int index) { return list.Delete(index); });
}

void TSetupAccountPages::btnConcordTestMerchantClick() {
  // A second call to the service beside the request's own waits for it.
  form_.WhenWorkStill([this] { TestSelectedStore(); });
}

// The row is read when this runs, not at the click, so the test goes to the store that is current
// once the other work is still.
void TSetupAccountPages::TestSelectedStore() {
  Guarded([this] {
    const TAccountListSetup stores = List(TList::Stores);
    const int index = Grid(TList::Stores)->currentRow();
    // Without a current row the index is -1; nothing is tested unless the list has an entry at the
    // index.
    if (!stores.HasEntry(index)) return;
    // The key comes from the model: the grid shows it masked.
    const TAccountEntry store = stores.Entry(index);
    // The location comes from the box, so an address can be tried out before it is saved.
    TestConcordStore(store.id, store.key, FromQString(form_.Control<QLineEdit>("txtConcordServerLocation")->text()));
  });
}

bool TSetupAccountPages::eventFilter(QObject* watched, QEvent* event) {
  // The dialog opens as wide as its widest list needs, whichever page shows.
  if (watched == &form_ && event->type() == QEvent::Show) {
    for (TList list : {TList::Merchants, TList::Stores}) WidenToShowEveryColumn(Grid(list));
  }
  // For the form's own Show event neither viewport matches below, so that event is dealt with by
  // the block above.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    for (TList list : {TList::Merchants, TList::Stores}) {
      if (watched != Grid(list)->viewport()) continue;
      AutoSizeGridColumns(Grid(list), true);
      WidenToShowEveryColumn(Grid(list));
    }
  }
  // The event is passed on to the base class, so the watched widgets still handle it themselves.
  return QObject::eventFilter(watched, event);
}

}  // namespace quorlen

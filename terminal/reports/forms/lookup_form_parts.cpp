/*
 * Supplies the pieces that look-up forms have in common: date range pickers, criteria boxes that
 * remember earlier entries, chained sort boxes, the tool bar and the item report preview. The
 * functions keep no state of their own and work on the widgets passed in. Since their changes fire
 * Qt signals, a form with handlers on those widgets has to hold them off during the call.
 */
#include "terminal/reports/forms/lookup_form_parts.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <cstdio>
#include <fstream>

#include "common/base/text_helpers.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/system/system_helpers.h"
#include "terminal/reports/band_report.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

constexpr const char* kAll = "<ALL>";

// Deletes the item report's file however the printing ends.
struct TRemoveFile {
  std::string path;
  ~TRemoveFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

QDate ToQDate(const LocalDateTime& date) { return QDate(date.year, date.month, date.day); }

LocalDateTime FromQDate(const QDate& date) {
  LocalDateTime local;
  local.year = date.year();
  local.month = date.month();
  local.day = date.day();
  return AddDays(local, 0);
}

// A name that GetDateRange does not accept returns false and leaves both pickers as they were.
bool ApplyDateRangeName(const std::string& name, QDateEdit* start, QDateEdit* end) {
  LocalDateTime from;
  LocalDateTime to;
  if (!GetDateRange(name, from, to)) return false;
  start->setDate(ToQDate(from));
  end->setDate(ToQDate(to));
  return true;
}

bool CalendarShown(const QDateEdit* start, const QDateEdit* end) {
  // Qt gives a calendar widget only to a picker with the popup turned on, as NewDatePicker does;
  // for another one this would be a null pointer.
  return start->calendarWidget()->isVisible() || end->calendarWidget()->isVisible();
}

QComboBox* NewCriterionBox(const char* name) {
  auto* box = Named(new QComboBox, name);
  box->setEditable(true);
  // Keeps Enter from adding the raw text to the list; typed entries come in through RememberText,
  // which masks card numbers.
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

std::string ComboText(const QComboBox* box) { return FromQString(box->currentText()); }

void AllWhenEmpty(QComboBox* box) {
  if (box->currentText().isEmpty()) box->setEditText(kAll);
}

void RememberText(QComboBox* box, const std::string& text, bool card) {
  // The all entry is not masked. A card is listed masked with the whole number as item data, which
  // CardText reads back.
  const QString shown = ToQString(card && text != kAll ? MaskAccountMiddle(text) : text);
  if (box->findText(shown) >= 0) return;
  box->addItem(shown, card ? QVariant(ToQString(text)) : QVariant());
}

std::string CardText(const QComboBox* box) {
  // Freshly typed text that is not in the list gives -1 and is returned as typed; a remembered
  // card gives its item data.
  const int index = box->findText(box->currentText());
  if (index >= 0 && box->itemData(index).isValid()) return FromQString(box->itemData(index).toString());
  return ComboText(box);
}

void ChainSortBoxes(QComboBox* const (&boxes)[3], QLabel* const (&labels)[3], int box) {
  if (box >= 2) return;
  // With a field chosen in box 0, box 1 is enabled and box 2 left as it is; with none, both are
  // reset and disabled.
  const bool none = boxes[box]->currentIndex() == 0;
  for (int next = box + 1; next < 3; ++next) {
    if (none) boxes[next]->setCurrentIndex(0);
    if (none || next == box + 1) {
      boxes[next]->setEnabled(!none);
      labels[next]->setEnabled(!none);
    }
  }
}

QToolBar* NewLookupToolBar(QDialog* form, const TLookupActions& actions, QToolButton*& receipt,
                           QToolButton*& itemReport) {
  auto* bar = new QToolBar(form);
  const auto add = [bar](const char* name, const char* caption, const char* hint, std::function<void()> action) {
    auto* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setToolTip(hint);
    bar->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, bar, std::move(action));
    return button;
  };
  add("btnSearch", "Search", "Search for transaction", actions.search);
  add("btnClear", "Clear", "Clear fields", actions.clear);
  receipt = add("btnReceipt", "Receipt", "Print receipt", actions.receipt);
  itemReport = add("btnItemReport", "Item Report", "Transaction reports", actions.itemReport);
  add("btnExit", "E&xit", "Exit Transaction Lookup", [form] { form->close(); });
  return bar;
}

QDateEdit* NewDatePicker(const char* name) {
  auto* picker = Named(new QDateEdit, name);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat("MM/dd/yyyy");
  return picker;
}

void NewSortBoxes(const std::vector<std::string>& items, QComboBox* (&boxes)[3], QLabel* (&labels)[3]) {
  const char* names[] = {"cmbSort1", "cmbSort2", "cmbSort3"};
  const char* captions[] = {"Sort Field", "Sort Field #2", "Sort Field #3"};
  for (int i = 0; i < 3; ++i) {
    boxes[i] = Named(new QComboBox, names[i]);
    for (const std::string& item : items) boxes[i]->addItem(ToQString(item));
    labels[i] = new QLabel(captions[i]);
  }
}

void AddClerkItems(QComboBox* box) {
  std::ifstream clerks(InstallDirFilePath("Clerk.dat"));
  // A missing file simply adds nothing. A carriage return left at the end of a line is cut off, or
  // it would become part of the clerk entry to search by.
  for (std::string line; std::getline(clerks, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    box->addItem(ToQString(line));
  }
}

void PreviewItemReport(const TReportLayout& layout, const std::string& file) {
  // Declared before the report so that it is destroyed after it: the file is deleted once the
  // report object is gone, also when an exception unwinds the function.
  TRemoveFile removed{file};
  TBandReport report(layout, nullptr);
  report.Pipeline().SetFileName(file);
  report.Pipeline().Close();
  report.Pipeline().Open();
  report.SetDeviceType("Screen");
  report.Print();
  report.Pipeline().Close();
}

}  // namespace quorlen

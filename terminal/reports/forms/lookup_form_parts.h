#pragma once
// Pieces the look-up windows share: the date pickers' dates, the criterion
// boxes with the texts searched while the window is open, the chained sort
// boxes, the tool buttons and the printed one-transaction page.
#include <QComboBox>
#include <QDialog>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "terminal/reports/report_layout.h"

namespace quorlen {

QDate ToQDate(const LocalDateTime& date);
LocalDateTime FromQDate(const QDate& date);

// Sets both pickers to the days of a known range name; false (pickers kept)
// for any other name.
bool ApplyDateRangeName(const std::string& name, QDateEdit* start, QDateEdit* end);
// A picker's calendar is dropped down.
bool CalendarShown(const QDateEdit* start, const QDateEdit* end);

// An editable criterion box that adds nothing by itself.
QComboBox* NewCriterionBox(const char* name);
std::string ComboText(const QComboBox* box);
// A box left empty restricts nothing: it shows "<ALL>" again.
void AllWhenEmpty(QComboBox* box);
// Remembers the box's text in its list. A card number is listed masked; the
// full number stays the entry's data for a new search.
void RememberText(QComboBox* box, const std::string& text, bool card);
// The card box's text, or the full number of a remembered masked entry.
std::string CardText(const QComboBox* box);

// The sort box `box` (0 to 2) changed: "<None>" resets and disables the boxes
// after it with their labels, a field enables the next one.
void ChainSortBoxes(QComboBox* const (&boxes)[3], QLabel* const (&labels)[3], int box);

// The look-ups' tool bar: "Search", "Clear", "Receipt", "Item Report" and
// "Exit" (which closes the window), with their hints.
struct TLookupActions {
  std::function<void()> search, clear, receipt, itemReport;
};
QToolBar* NewLookupToolBar(QDialog* form, const TLookupActions& actions, QToolButton*& receipt,
                           QToolButton*& itemReport);
// A date picker with its calendar, "MM/dd/yyyy".
QDateEdit* NewDatePicker(const char* name);
// The three sort boxes "cmbSort1" to "cmbSort3", each holding `items`, with
// their labels.
void NewSortBoxes(const std::vector<std::string>& items, QComboBox* (&boxes)[3], QLabel* (&labels)[3]);
// The clerks of "Clerk.dat" in the installation folder, one a line.
void AddClerkItems(QComboBox* box);

// Shows a look-up's one-transaction page over its item file on the screen
// device, and deletes the file however the printing ends.
void PreviewItemReport(const TReportLayout& layout, const std::string& file);

}  // namespace quorlen

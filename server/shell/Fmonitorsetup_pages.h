#pragma once
// The pages of the server setup dialog, laid out from one table of controls.
// Every control is named after its name in the dialog's map, so the form finds
// it by that name.
class QLabel;
class QTabWidget;
class QWidget;

namespace quorlen {

// Adds every page of SetupPages() to `pages`, in that order.
void BuildSetupPages(QTabWidget* pages);

// The caption label of a control laid out with one; nullptr for others.
QLabel* CaptionOf(QWidget* control);

// The names of the report list's columns.
inline constexpr int kReportPrintColumn = 0;
inline constexpr int kReportNameColumn = 1;
inline constexpr int kReportDaysColumn = 2;

}  // namespace quorlen

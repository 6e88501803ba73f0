#pragma once
// The pages of the server setup dialog, laid out from one table of controls.
// Every control is named after its name in the dialog's map, so the form finds
// it by that name.
#include <QAbstractButton>
#include <initializer_list>
#include <utility>

class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace quorlen {

// Binds the click of each named button of `form` to a handler of `receiver`.
template <class Receiver>
void ConnectClicks(QWidget* form, Receiver* receiver,
                   std::initializer_list<std::pair<const char*, void (Receiver::*)()>> buttons) {
  for (const auto& [name, handler] : buttons) {
    QObject::connect(form->findChild<QAbstractButton*>(name), &QAbstractButton::clicked, receiver, handler);
  }
}

// Adds every page of SetupPages() to `pages`, in that order.
void BuildSetupPages(QTabWidget* pages);

// The caption label of a control laid out with one; nullptr for others.
QLabel* CaptionOf(QWidget* control);

// A box that may not be typed into shows the button-face colour; an editable
// one the window colour.
void ShowReadOnly(QLineEdit* box, bool readOnly);

// The names of the report list's columns.
inline constexpr int kReportPrintColumn = 0;
inline constexpr int kReportNameColumn = 1;
inline constexpr int kReportDaysColumn = 2;

}  // namespace quorlen

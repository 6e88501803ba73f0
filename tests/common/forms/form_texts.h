#pragma once
// Every text a form shows (its title, labels, buttons, group and tab titles,
// list and grid items and headings, menu items, hints, the status bar and box
// contents) and the ones a user of this machine should never see: a drive
// letter path or the word "Windows".
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <string>
#include <vector>

namespace quorlen::testing {

inline std::vector<QString> FormTexts(const QWidget& form) {
  std::vector<QString> texts = {form.windowTitle()};
  for (const QWidget* w : form.findChildren<QWidget*>()) {
    texts.push_back(w->windowTitle());
    texts.push_back(w->toolTip());
    texts.push_back(w->statusTip());
    if (const auto* label = qobject_cast<const QLabel*>(w)) texts.push_back(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts.push_back(button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) texts.push_back(group->title());
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) texts.push_back(edit->text());
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w)) texts.push_back(memo->toPlainText());
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view != nullptr && view->model() != nullptr) {
      const QAbstractItemModel& model = *view->model();
      for (int c = 0; c < model.columnCount(); ++c) {
        texts.push_back(model.headerData(c, Qt::Horizontal).toString());
      }
      for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) texts.push_back(model.index(r, c).data().toString());
      }
    }
    if (const auto* status = qobject_cast<const QStatusBar*>(w)) texts.push_back(status->currentMessage());
    if (const auto* browser = qobject_cast<const QTextEdit*>(w)) texts.push_back(browser->toPlainText());
    if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
    }
  }
  for (const QAction* action : form.findChildren<QAction*>()) {
    texts.push_back(action->text());
    texts.push_back(action->toolTip());
    texts.push_back(action->statusTip());
  }
  return texts;
}

// The texts of `form` that name a Windows drive path or Windows itself.
inline std::vector<std::string> WindowsTextsOf(const QWidget& form) {
  static const QRegularExpression windows(QStringLiteral(R"((\b[A-Za-z]:[\\/])|\bWindows\b)"));
  std::vector<std::string> found;
  for (const QString& text : FormTexts(form)) {
    if (windows.match(text).hasMatch()) found.push_back(text.toStdString());
  }
  return found;
}

}  // namespace quorlen::testing

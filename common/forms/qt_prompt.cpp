#include "common/forms/qt_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "common/forms/qt_text.h"

namespace quorlen {

namespace {

struct IconMap {
  TPromptIcon icon;
  QMessageBox::Icon qt;
};

constexpr IconMap kIcons[] = {
    {TPromptIcon::None, QMessageBox::NoIcon},
    {TPromptIcon::Information, QMessageBox::Information},
    {TPromptIcon::Warning, QMessageBox::Warning},
    {TPromptIcon::Error, QMessageBox::Critical},
    {TPromptIcon::Question, QMessageBox::Question},
};

TPromptAnswer AskHere(const TPromptRequest& request) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  for (const IconMap& m : kIcons) {
    if (m.icon == request.icon) icon = m.qt;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  switch (request.buttons) {
    case TPromptButtons::Ok:
      break;
    case TPromptButtons::YesNo:
      buttons = QMessageBox::Yes | QMessageBox::No;
      escape = QMessageBox::No;
      break;
    case TPromptButtons::YesNoCancel:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
  }
  const QString caption =
      request.caption.empty() ? QApplication::applicationDisplayName() : ToQString(request.caption);
  QMessageBox box(icon, caption, ToQString(request.text), buttons, QApplication::activeWindow());
  box.setDefaultButton(request.buttons == TPromptButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes);
  box.setEscapeButton(escape);
  switch (box.exec()) {
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::Cancel: return TPromptAnswer::Cancel;
    default: return request.buttons == TPromptButtons::Ok ? TPromptAnswer::Ok : TPromptAnswer::No;
  }
}

}  // namespace

TPromptAnswer TQtPrompt::Ask(const TPromptRequest& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // No window system: answer as a headless program does.
    return TScriptedPrompt(true).Ask(request);
  }
  if (QThread::currentThread() == app->thread()) return AskHere(request);
  TPromptAnswer answer = TPromptAnswer::No;
  QMetaObject::invokeMethod(app, [&] { answer = AskHere(request); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace quorlen

#include "common/forms/qt_prompt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSpacerItem>
#include <QThread>
#include <map>
#include <memory>
#include <set>

#include "common/forms/qt_text.h"

namespace quorlen {

namespace {

// The title bar's icon and buttons beside the title.
constexpr int kTitleBarButtons = 140;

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

// A short text makes a box so narrow that the window manager cuts its title;
// a strut under the buttons keeps it as wide as the title needs, with room for
// the title bar's own buttons.
void WidenForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// A box shown by a key's press (Enter on a dialog's default button) would
// take that key's repeats, while the owner still holds it, as its answer and
// close before it is read. A key held since before the box stood answers
// nothing; one pressed anew in the box does, repeats and all. A repeat is a
// release and a press of one instant, which the window system does not always
// mark as a repeat.
class THeldKeyGuard : public QObject {
 public:
  explicit THeldKeyGuard(QMessageBox* box) : QObject(box), box_(box) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != box_ && !box_->isAncestorOf(widget))) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (pressedHere_.count(key->key()) != 0) return false;
    if (event->type() == QEvent::KeyRelease) {
      releasedAt_[key->key()] = key->timestamp();
      return true;
    }
    const auto released = releasedAt_.find(key->key());
    if (key->isAutoRepeat() || (released != releasedAt_.end() && released->second == key->timestamp())) return true;
    pressedHere_.insert(key->key());
    return false;
  }

 private:
  QMessageBox* box_;
  std::set<int> pressedHere_;
  std::map<int, quint64> releasedAt_;
};

TPromptAnswer AskHere(const TPromptRequest& request) {
  const std::unique_ptr<QMessageBox> box(NewPromptBox(request, QApplication::activeWindow()));
  return PromptAnswerOf(request, box->exec());
}

}  // namespace

QMessageBox* NewPromptBox(const TPromptRequest& request, QWidget* parent) {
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
  auto* box = new QMessageBox(icon, caption, ToQString(request.text), buttons, parent);
  box->setDefaultButton(request.buttons == TPromptButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes);
  WidenForTitle(*box);
  // Freed with the box, which takes the filter off the application with it.
  QApplication::instance()->installEventFilter(new THeldKeyGuard(box));
  box->setEscapeButton(escape);
  return box;
}

TPromptAnswer PromptAnswerOf(const TPromptRequest& request, int result) {
  switch (result) {
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::Cancel: return TPromptAnswer::Cancel;
    default: return request.buttons == TPromptButtons::Ok ? TPromptAnswer::Ok : TPromptAnswer::No;
  }
}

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

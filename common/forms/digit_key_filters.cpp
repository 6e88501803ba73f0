/*
 * Attaches an event filter to a box that swallows typed characters its key test does not keep.
 */
#include "common/forms/digit_key_filters.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

using TKeyTest = bool (*)(char);

class TKeyFilter : public QObject {
 public:
  // The box is the filter's parent, so the filter is deleted along with it.
  TKeyFilter(QWidget* box, TKeyTest keeps) : QObject(box), keeps_(keeps) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    if (text.isEmpty()) return false;
    const char16_t first = text.front().unicode();
    // Backspace is one of the kept keys; every other control key is no typing.
    if (first != 8 && (first < 0x20 || first == 0x7f)) return false;
    // True drops the key. Text of several characters or beyond ASCII is dropped without asking
    // keeps_, which takes a single char; the digit filter lets '5' through and stops 'a'.
    return !(text.size() == 1 && first < 0x80 && keeps_(static_cast<char>(first)));
  }

 private:
  TKeyTest keeps_;
};

void Attach(QWidget* box, TKeyTest keeps) {
  if (box != nullptr) box->installEventFilter(new TKeyFilter(box, keeps));
}

}  // namespace

void NumericOnly(QWidget* box) { Attach(box, IsAmountKey); }

void FullNumericOnly(QWidget* box) { Attach(box, IsDigitKey); }

}  // namespace quorlen

/*
 * Wraps a Qt tray icon and passes on its double click alone; setting an icon or a hint also makes
 * it visible.
 */
#include "server/shell/Ftrayicon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace quorlen {

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner), tray_(new QSystemTrayIcon(this)) {
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) emit DblClick();
  });
}

TTrayIcon::~TTrayIcon() { tray_->hide(); }

void TTrayIcon::SetIcon(const QIcon& icon) {
  tray_->setIcon(icon);
  SetVisible(true);
}

void TTrayIcon::SetHint(const QString& hint) {
  hint_ = hint.left(kMaxHint);
  tray_->setToolTip(hint_);
  SetVisible(true);
}

// QSystemTrayIcon does not take ownership of the menu, so the caller must keep it alive while it
// is set.
void TTrayIcon::SetPopupMenu(QMenu* menu) { tray_->setContextMenu(menu); }

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  tray_->setVisible(visible);
}

}  // namespace quorlen

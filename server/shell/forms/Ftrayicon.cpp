#include "server/shell/forms/Ftrayicon.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quorlen {

bool PlatformHasWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

bool TTrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner) {
  // A platform without windows has no tray to put the icon in; asking it for
  // one only prints warnings nobody can act on.
  if (!PlatformHasWindows()) return;
  // Made also when the desktop shows no tray now: the icon appears once one is there.
  tray_ = new QSystemTrayIcon(this);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) emit DblClick();
  });
}

TTrayIcon::~TTrayIcon() {
  if (tray_ != nullptr) tray_->hide();
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  if (tray_ != nullptr) tray_->setIcon(icon);
  SetVisible(true);
}

void TTrayIcon::SetHint(const QString& hint) {
  hint_ = hint.left(kMaxHint);
  if (tray_ != nullptr) tray_->setToolTip(hint_);
  SetVisible(true);
}

void TTrayIcon::SetPopupMenu(QMenu* menu) {
  if (tray_ != nullptr) tray_->setContextMenu(menu);
}

void TTrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  if (tray_ != nullptr) tray_->setVisible(visible);
}

}  // namespace quorlen

#pragma once
// The server's icon in the desktop's tray: an icon, a tip of at most 63
// characters, a pop-up menu and a double-click. On a desktop without a tray
// (or headless) it simply shows nothing; the monitor window is shown instead.
#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace quorlen {

// Whether the platform shows windows at all (false in a headless run).
bool PlatformHasWindows();

class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxHint = 63;

  // Whether the desktop shows a tray now (several desktops have none).
  static bool TrayAvailable();

  explicit TTrayIcon(QObject* owner);
  ~TTrayIcon() override;

  void SetIcon(const QIcon& icon);
  // Setting the icon or the tip shows the icon.
  void SetHint(const QString& hint);
  QString Hint() const { return hint_; }
  void SetPopupMenu(QMenu* menu);
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }

 signals:
  void DblClick();

 private:
  QSystemTrayIcon* tray_ = nullptr;
  QString hint_;
  bool visible_ = false;
};

}  // namespace quorlen

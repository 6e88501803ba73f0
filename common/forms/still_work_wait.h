#pragma once
// A dialog's step that must not run beside the server's request in hand (the
// card-data key's change, Setup's save of the settings, a store's test at the
// host, a modem's configuration): given while the work does not stand still,
// it waits, the dialog's buttons off and the dialog saying why, until the
// work stands still or the bound has passed, and then runs. Past the bound it
// runs all the same: the step meets the busy state itself and says so.
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

struct TStillWorkWait {
  // Why the work does not stand still now; empty when it does.
  std::function<std::string()> busy;
  // The buttons turned off meanwhile; each gets its own state back.
  std::vector<QPointer<QWidget>> off;
  // Shows why the dialog waits (empty text: it no longer does); may be empty.
  std::function<void(const std::string& why)> say;
};

// A request in hand is answered within its call's own limits; a step waits
// no longer than the longest of them.
inline constexpr std::chrono::minutes kStillWorkWaitLimit{5};

// Runs `step` at once when the work stands still, else once it does, on the
// dialog's thread, the timer a child of `dialog` (gone with it, unrun).
void RunWhenWorkStill(QWidget& dialog, const TStillWorkWait& wait, std::function<void()> step);

}  // namespace quorlen

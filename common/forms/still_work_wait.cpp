/*
 * Runs the step directly when nothing is busy; otherwise it disables the buttons and polls every
 * 100 ms from a timer. The timer's lambda holds its own copies of the wait and the step, because
 * this function returns before they are used.
 */
#include "common/forms/still_work_wait.h"

#include <QTimer>

#include <memory>
#include <utility>

namespace quorlen {

void RunWhenWorkStill(QWidget& dialog, const TStillWorkWait& wait, std::function<void()> step) {
  const std::string why = wait.busy ? wait.busy() : std::string();
  if (why.empty()) {
    step();
    return;
  }
  auto enabled = std::make_shared<std::vector<bool>>();
  for (const QPointer<QWidget>& button : wait.off) {
    // A button already off is recorded as such and stays off after the wait.
    enabled->push_back(button != nullptr && button->isEnabled());
    if (button != nullptr) button->setEnabled(false);
  }
  if (wait.say) wait.say(why);
  const auto giveUpAt = std::chrono::steady_clock::now() + kStillWorkWaitLimit;
  auto* timer = new QTimer(&dialog);
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, &dialog, [timer, wait, enabled, giveUpAt, step = std::move(step)] {
    if (!wait.busy().empty() && std::chrono::steady_clock::now() < giveUpAt) return;
    // Stopped before the step, which could run an event loop in which the timer would fire again;
    // deleteLater because this code runs inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    for (std::size_t i = 0; i < wait.off.size(); ++i) {
      if (wait.off[i] != nullptr) wait.off[i]->setEnabled((*enabled)[i]);
    }
    if (wait.say) wait.say({});
    step();
  });
  timer->start();
}

}  // namespace quorlen

#pragma once
// A look at the wait dialog while a wait runs: every 20 ms `look` is given
// the showing dialog, until it gives true.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "common/submission/forms/Fprocess.h"

namespace quorlen::testing {

template <typename Wait>
auto WatchWaitDialog(const std::function<bool(TfrmProcess&)>& look, Wait wait) -> decltype(wait()) {
  QTimer watcher;
  watcher.setInterval(20);
  bool satisfied = false;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TfrmProcess*>(QApplication::activeModalWidget());
    if (dialog != nullptr && !satisfied) satisfied = look(*dialog);
  });
  watcher.start();
  return wait();
}

}  // namespace quorlen::testing

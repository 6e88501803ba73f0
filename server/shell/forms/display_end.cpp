#include "server/shell/forms/display_end.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "common/forms/display_connection.h"
#include "server/loop/stop_ways.h"

namespace quorlen {

namespace {

bool g_ended = false;
std::function<void()> g_release;
QtMessageHandler g_previous = nullptr;

// Qt warns that the display's connection broke just before it ends the
// program (exit(1), whose handlers would tear down the libraries' objects
// under the release): the release runs here, with everything still whole.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous != nullptr) {
    g_previous(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
  if (!g_release || !message.startsWith("The X11 connection broke") || QCoreApplication::instance() == nullptr ||
      QThread::currentThread() != QCoreApplication::instance()->thread() || !DisplayEnded()) {
    return;
  }
  const std::function<void()> release = std::exchange(g_release, nullptr);
  release();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

bool DisplayEnded() {
  if (g_ended) return true;
  if (!DisplayConnectionBroken()) return false;
  g_ended = true;
  NoteStopAsked(TStopRoute::Display);
  return true;
}

void ProcessEventsWhileDisplayLasts() {
  if (!DisplayEnded()) QCoreApplication::processEvents();
}

void SetReleaseAtDisplayEnd(std::function<void()> release) {
  static const bool installed = [] {
    g_previous = qInstallMessageHandler(OnQtMessage);
    return true;
  }();
  (void)installed;
  g_release = std::move(release);
}

}  // namespace quorlen

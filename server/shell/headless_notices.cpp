/*
 * Puts a filter ahead of Qt's message handler that swallows one kind of warning.
 */
#include "server/shell/headless_notices.h"

#include <QtGlobal>
#include <QString>

namespace quorlen {

namespace {

QtMessageHandler g_previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "))) return;
  if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

void DropHeadlessPlatformNotices() {
  // A second install would store Filter as its own predecessor and recurse endlessly.
  if (g_previous != nullptr) return;
  g_previous = qInstallMessageHandler(Filter);
}

}  // namespace quorlen

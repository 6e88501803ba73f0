#pragma once
// The one QApplication of a forms test program, headless whatever the test
// runner passes on.
#include <QApplication>

namespace quorlen::testing {

inline QApplication& QtTestApp() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "quorlen_forms_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the other statics at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace quorlen::testing

/*
 * Shows the modem line dialog in a Qt test application and checks that OK follows whether the
 * command field is filled, and that typed and inserted control characters stay out.
 */
#include "tools/modemsetup/dialog/line_config_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen::modemsetup {
namespace {

TEST(LineConfigDialog, TakesOnePrintableCommandLineAndNeedsOne) {
  testing::QtTestApp();
  TLineConfigDialog dialog("USR Modem", "AT&F");
  auto* init = dialog.findChild<QLineEdit*>("InitString");
  auto* ok = dialog.findChild<QDialogButtonBox*>("Buttons")->button(QDialogButtonBox::Ok);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "USR Modem");
  EXPECT_EQ(init->text(), "AT&F");
  EXPECT_TRUE(ok->isEnabled());

  dialog.show();
  // Setting H88_SHOT to a file name saves a picture of the dialog; the checks do not depend on it.
  if (const char* shot = std::getenv("H88_SHOT")) dialog.grab().save(shot);

  init->clear();
  EXPECT_FALSE(ok->isEnabled());
  // A line break or another control character never gets in.
  QTest::keyClicks(init, "ATZ");
  QTest::keyClick(init, Qt::Key_J, Qt::ControlModifier);
  // The whole insertion is refused, not just its line break: otherwise the result would be
  // "ATZATH".
  init->insert("\nATH");
  EXPECT_EQ(dialog.Configuration(), "ATZ");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(init->maxLength(), kMaxInitString);
}

}  // namespace
}  // namespace quorlen::modemsetup

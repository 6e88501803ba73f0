/*
 * Sends key presses to line edits that carry the FullNumericOnly or NumericOnly filter and
 * compares the text that is left. The filters judge typed characters only: keys without text and
 * text put in by the program go through.
 */
#include "common/forms/digit_key_filters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

// Types each character of `keys` into the box as the keyboard would.
void Type(QLineEdit& box, const QString& keys) {
  for (const QChar c : keys) {
    const int code = c == QChar(8) ? static_cast<int>(Qt::Key_Backspace) : static_cast<int>(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&box, &press);
  }
}

TEST(DigitKeyFiltersTest, TypedCharactersThatTheBoxMayNotHoldAreDropped) {
  testing::QtTestApp();
  struct Case {
    void (*attach)(QWidget*);
    const char* typed;
    const char* kept;
  };
  // In the last case the comma and the e are dropped, so the backspace removes the 0, and 7
  // followed by 1 gives 71.
  const Case cases[] = {
      {FullNumericOnly, "12a3 4", "1234"},
      {FullNumericOnly, "-1.5+", "15"},
      {FullNumericOnly, "129\b8", "128"},
      {NumericOnly, "-1.5+x", "-1.5+"},
      {NumericOnly, "7,0e\b1", "71"},
  };
  for (const Case& c : cases) {
    QLineEdit box;
    c.attach(&box);
    Type(box, QString::fromLatin1(c.typed));
    EXPECT_EQ(box.text().toStdString(), c.kept) << c.typed;
  }
}

TEST(DigitKeyFiltersTest, PastedTextAndKeysThatTypeNothingPass) {
  testing::QtTestApp();
  QLineEdit box;
  FullNumericOnly(&box);
  Type(box, "12");
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(&box, &left);
  // After Left the cursor stands between 1 and 2: x is dropped, 9 goes in there, and the insert
  // below lands right after it.
  Type(box, "x9");
  EXPECT_EQ(box.text(), "192");
  box.insert("a");  // as a paste does
  EXPECT_EQ(box.text(), "19a2");
}

}  // namespace
}  // namespace quorlen

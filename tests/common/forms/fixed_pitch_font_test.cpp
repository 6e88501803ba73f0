// The fixed-pitch font on whatever fonts this machine has: asked for by a
// family that draws fixed, one that does not, one that is not there, or none.
#include "common/forms/fixed_pitch_font.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "tests/common/forms/fixed_pitch_check.h"
#include "tests/common/forms/qt_test_app.h"

namespace quorlen {
namespace {

// Qt's font classes need the application object, so it is set up before each test.
class FixedPitchFontTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::QtTestApp(); }
};

TEST_F(FixedPitchFontTest, EveryRequestDrawsEveryLetterAtOneWidth) {
  struct Case {
    qreal pointSize;
    const char* family;
  };
  const Case cases[] = {
      {0, ""},  {8, "Courier New"}, {10, "Courier"}, {9, "monospace"}, {10, "Liberation Sans"},
      {10, "DejaVu Sans"}, {12, "No Such Family Here"},
  };
  for (const Case& c : cases) {
    const QFont font = FixedPitchFont(c.pointSize, c.family);
    EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(font)) << "asked for \"" << c.family << "\"";
    // With 0 no size was asked for, so there is nothing to compare.
    if (c.pointSize > 0) {
      EXPECT_EQ(font.pointSizeF(), c.pointSize) << c.family;
    }
  }
  EXPECT_EQ(FixedPitchFont().pointSizeF(), QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSizeF());
}

TEST_F(FixedPitchFontTest, AFixedPitchFamilyAskedForIsKept) {
  for (const QString& family : QFontDatabase::families()) {
    // A family listed as fixed may still be drawn by a substitute, so the drawn font is checked
    // too. Where no family passes both, the loop checks nothing.
    if (!QFontDatabase::isFixedPitch(family) || !QFontInfo(QFont(family)).fixedPitch()) continue;
    // Both sides go through QFontInfo, which names the family really drawn.
    EXPECT_EQ(QFontInfo(FixedPitchFont(10, family)).family(), QFontInfo(QFont(family)).family());
  }
}

TEST_F(FixedPitchFontTest, DocumentsInTheCourierFamiliesAreFixedPitchAndOthersKeepTheirFamily) {
  // The lower-case name shows that the match ignores case.
  for (const char* family : {"Courier New", "courier new", "Courier"}) {
    const QFont font = DocumentFont(family, 10);
    EXPECT_TRUE(testing::DrawsEveryLetterAtOneWidth(font)) << family;
    EXPECT_EQ(font.pointSizeF(), 10) << family;
  }
  const QFont arial = DocumentFont("Arial", 12);
  // QFont::family gives the name asked for, so this holds even on a machine without Arial.
  EXPECT_EQ(arial.family(), "Arial");
  EXPECT_EQ(arial.pointSizeF(), 12);
}

}  // namespace
}  // namespace quorlen

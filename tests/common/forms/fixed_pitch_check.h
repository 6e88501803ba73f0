#pragma once
// What a user sees of a fixed-pitch font: narrow and wide letters take the
// same room, so columns line up and blanks can be counted.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

namespace quorlen::testing {

inline ::testing::AssertionResult DrawsEveryLetterAtOneWidth(const QFont& font) {
  const QFontMetrics metrics(font);
  const int narrow = metrics.horizontalAdvance(QStringLiteral("iiii"));
  const int wide = metrics.horizontalAdvance(QStringLiteral("WWWW"));
  const QFontInfo drawn(font);
  if (narrow == wide && drawn.fixedPitch()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << font.family().toStdString() << "\" is drawn in \""
                                       << drawn.family().toStdString() << "\" (fixed pitch: " << drawn.fixedPitch()
                                       << "): iiii " << narrow << " wide, WWWW " << wide;
}

}  // namespace quorlen::testing

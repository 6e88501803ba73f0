/*
 * Picks a font by what the system really draws for it, not by its name. FixedPitchFont passes its
 * candidates in order through one shared check, which fills the result and ends the search at the
 * first family that proves fixed pitch. DocumentFont sends the listed families through that search
 * and builds a plain font for the rest.
 */
#include "common/forms/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace quorlen {

namespace {

constexpr const char* kFixedPitchFamilies[] = {"Courier New", "Courier"};
constexpr const char* kLastResort = "Liberation Mono";

QFont Family(const QString& family) {
  QFont font(family);
  font.setFixedPitch(true);
  return font;
}

QFont MonospaceStyled() {
  QFont font;
  // With the family list emptied, the style hint guides the match instead of the application
  // font's own family.
  font.setFamilies({});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

}  // namespace

QFont FixedPitchFont(qreal pointSize, const QString& preferredFamily) {
  const QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const qreal size = pointSize > 0 ? pointSize : desktop.pointSizeF();
  // Each candidate is resolved by name to what it draws; the chosen one keeps
  // that family, so a printer or a later repaint resolves it the same way.
  const auto drawnFixed = [size](QFont font, QFont& chosen) {
    // A desktop font sized in pixels reports a point size of -1, so only a positive size is set.
    if (size > 0) font.setPointSizeF(size);
    const QFontInfo drawn(font);
    if (!drawn.fixedPitch()) return false;
    chosen = font;
    chosen.setFamilies({drawn.family()});
    chosen.setFixedPitch(true);
    return true;
  };
  QFont chosen;
  if (!preferredFamily.isEmpty() && drawnFixed(Family(preferredFamily), chosen)) return chosen;
  if (drawnFixed(desktop, chosen) || drawnFixed(MonospaceStyled(), chosen)) return chosen;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family) && drawnFixed(Family(family), chosen)) return chosen;
  }
  // Returned without the check, so that the caller gets a font even when no candidate passed.
  QFont last = Family(kLastResort);
  if (size > 0) last.setPointSizeF(size);
  return last;
}

QFont DocumentFont(const QString& family, qreal pointSize) {
  for (const char* fixed : kFixedPitchFamilies) {
    if (family.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0) return FixedPitchFont(pointSize, family);
  }
  QFont font(family);
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace quorlen

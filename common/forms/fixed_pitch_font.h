#pragma once
// The one fixed-pitch font of every window and printout that lines text up in
// columns or lets blanks and look-alike letters be counted (key boxes, the
// detail and log viewers, receipts). Which fonts a machine has differs, and
// the name "monospace" may resolve to a family that is not fixed pitch, so
// each candidate is asked what it really draws.
#include <QFont>
#include <QString>

namespace quorlen {

// The first of these that draws every letter at one width: `preferredFamily`
// (when given), the desktop's fixed font, any font styled as monospace, each
// installed fixed-pitch family, then "Liberation Mono" (which the install
// script brings). `pointSize` 0 keeps the size of the desktop's fixed font.
QFont FixedPitchFont(qreal pointSize = 0, const QString& preferredFamily = {});

// The font a document printed in `family` is drawn in: the fixed-pitch font
// above for the fixed-pitch families of the system's printouts ("Courier New",
// "Courier"), else that family as the desktop resolves it.
QFont DocumentFont(const QString& family, qreal pointSize);

}  // namespace quorlen

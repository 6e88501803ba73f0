#pragma once
// The system's texts are byte strings; Qt's are Unicode. Texts cross at the
// edge of a form through these two: UTF-8 (file names of this machine) when
// the bytes are valid UTF-8, else single-byte Latin-1 texts of the system's files.
#include <QString>
#include <string>

namespace quorlen {

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

// A label's text as a Windows label shows it: "&x" underlines x, "&&" is one
// "&". Rich text for a QLabel, which shows the mark itself without a buddy.
QString AcceleratorMarkup(const std::string& text);

}  // namespace quorlen

#pragma once
// The terminal window's texts between its core (std::string) and its widgets.
#include <QString>
#include <string>

namespace quorlen {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

}  // namespace quorlen

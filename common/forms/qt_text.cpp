/*
 * Converts between byte strings and Qt's Unicode text, and turns Windows accelerator marks into
 * rich text.
 */
#include "common/forms/qt_text.h"

#include <QStringDecoder>

namespace quorlen {

QString ToQString(const std::string& text) {
  // Stateless makes a sequence cut off at the end count as an error, so such text also falls back
  // to Latin-1.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) { return text.toStdString(); }

QString AcceleratorMarkup(const std::string& text) {
  QString html;
  for (size_t i = 0; i < text.size(); ++i) {
    // "&Save && Exit" becomes "<u>S</u>ave &amp; Exit"; a lone "&" at the very end is kept as a
    // plain character.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      const QString next = ToQString(text.substr(i, 1)).toHtmlEscaped();
      html += text[i] == '&' ? next : "<u>" + next + "</u>";
    } else {
      html += ToQString(text.substr(i, 1)).toHtmlEscaped();
    }
  }
  return html;
}

}  // namespace quorlen

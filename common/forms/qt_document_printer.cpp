/*
 * Lays the lines out as one plain-text document and sends it either to a PDF file or to a printer.
 * A folder decides which: the constructor's comes first, then the environment variable's, then
 * that of a folder printer backend. With none of these, the print goes to the named printer, or to
 * Qt's default when the name is empty. Failures are raised as EQuorlenError before anything is
 * drawn.
 */
#include "common/forms/qt_document_printer.h"

#include <QPrinter>
#include <QTextDocument>
#include <cstdlib>
#include <memory>

#include "common/forms/fixed_pitch_font.h"
#include "common/forms/qt_text.h"
#include "common/base/qv_exception.h"
#include "platform/printer.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

void TQtTextDocumentPrinter::Print(const std::vector<std::string>& lines, const std::string& printerName,
                                   const std::string& fontName, int pointSize, const std::string& title) {
  std::string folder = pdfFolder_;
  if (folder.empty()) {
    if (const char* env = std::getenv(kPrinterFolderVariable); env != nullptr) folder = env;
  }
  // The machine's PDF printer, for want of one of the print system: the print
  // becomes a PDF file in its folder, and the user is told where.
  bool announce = false;
  // Only a folder found here can set the announcement; one given by the constructor or the
  // environment prints without a message.
  if (folder.empty()) {
    const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
    if (const auto* files = dynamic_cast<const TFolderPrinterBackend*>(backend.get())) {
      folder = files->Folder();
      announce = files->Announced();
    }
  }
  QString text;
  // Breaks go between lines only, so the document does not end in an extra empty line.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += ToQString(lines[i]);
  }
  QTextDocument document;
  document.setDefaultFont(DocumentFont(ToQString(fontName), pointSize));
  document.setPlainText(text);

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ToQString(title));
  // Declared outside the branch so that the claim lasts through the printing and its path can
  // still be read for the message.
  TClaimedJobFile job;
  if (!folder.empty()) {
    const std::string name = printerName.empty() ? std::string("default") : printerName;
    if (!job.Claim(folder, name, "pdf")) throw EQuorlenError("Printer selected is not valid");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQString(job.OutputName()));
  } else if (!printerName.empty()) {
    printer.setPrinterName(ToQString(printerName));
  }
  // Checked after the output is chosen, since validity depends on the printer name or format set
  // above.
  if (!printer.isValid()) throw EQuorlenError("Printer selected is not valid");
  document.print(&printer);
  if (announce) {
    ShowInformation("No printer is installed; the print was written to " + job.Path(),
                    title.empty() ? std::string("Print") : title);
  }
}

}  // namespace quorlen

#pragma once
// Prints lines as a document through Qt's printing: on the named printer, or,
// when a printer folder is in use (tests and headless runs), as a PDF file in
// that printer's subfolder of the folder.
#include <string>
#include <vector>

#include "common/system/windows_integration.h"

namespace quorlen {

class TQtTextDocumentPrinter : public TTextDocumentPrinter {
 public:
  // `pdfFolder` empty: the folder of QUORLEN_PRINTER_DIR when it is set, else real printers.
  explicit TQtTextDocumentPrinter(std::string pdfFolder = {}) : pdfFolder_(std::move(pdfFolder)) {}
  void Print(const std::vector<std::string>& lines, const std::string& printerName, const std::string& fontName,
             int pointSize, const std::string& title) override;

 private:
  std::string pdfFolder_;
};

}  // namespace quorlen

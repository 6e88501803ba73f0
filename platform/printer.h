#pragma once
// Printers. Raw jobs (receipts, text reports for text printers) go to a CUPS
// queue unchanged ("lp -d NAME -o raw"); tests and headless runs select a
// folder back end instead, where each printer is a subfolder and each job a
// file. The process keeps a current printer, as the programs' print dialogs do.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

inline constexpr const char* kPrinterFolderVariable = "QUORLEN_PRINTER_DIR";

class TPrinterBackend {
 public:
  virtual ~TPrinterBackend() = default;
  // The printers in the platform's order.
  virtual std::vector<std::string> Printers() = 0;
  // Empty when there is none.
  virtual std::string DefaultPrinter() = 0;
  // The printer's own spelling of `name` (names compare without case); false
  // and the reason when there is no such printer.
  virtual bool FindPrinter(const std::string& name, std::string& found, std::string& error) = 0;
  // Hands one finished raw job to the printer.
  virtual bool Submit(const std::string& printer, const std::string& title, const std::string& bytes,
                      std::string& error) = 0;
};

// Where the CUPS back end learns the print system's default printer (the
// programs with windows install Qt's answer); none: no default.
void SetDefaultPrinterSource(std::function<std::string()> source);

class TCupsPrinterBackend : public TPrinterBackend {
 public:
  std::vector<std::string> Printers() override;
  std::string DefaultPrinter() override;
  bool FindPrinter(const std::string& name, std::string& found, std::string& error) override;
  bool Submit(const std::string& printer, const std::string& title, const std::string& bytes,
              std::string& error) override;
};

// Printers are the subfolders of `folder`; job n of a printer is written whole
// as <folder>/<printer>/<nnnn>.prn. The default printer is the one named, or
// else the first in name order.
class TFolderPrinterBackend : public TPrinterBackend {
 public:
  explicit TFolderPrinterBackend(std::string folder, std::string defaultPrinter = {}, bool announced = false)
      : folder_(std::move(folder)), default_(std::move(defaultPrinter)), announced_(announced) {}
  std::vector<std::string> Printers() override;
  std::string DefaultPrinter() override;
  bool FindPrinter(const std::string& name, std::string& found, std::string& error) override;
  bool Submit(const std::string& printer, const std::string& title, const std::string& bytes,
              std::string& error) override;
  const std::string& Folder() const { return folder_; }
  // The machine's printer for want of one of the print system: a print says
  // where its file went.
  bool Announced() const { return announced_; }
  // The file of the last job handed over; empty before the first.
  const std::string& LastJobFile() const { return lastJob_; }

 private:
  std::string folder_;
  std::string default_;
  bool announced_ = false;
  std::string lastJob_;
};

// The folder printer that stands in when the print system has no printer:
// <system root>/Printers with the one printer "PDF" (reports become PDF
// files there, raw jobs files of their own bytes).
inline constexpr const char* kPdfPrinterFolder = "Printers";
inline constexpr const char* kPdfPrinterName = "PDF";

// "The printer name is invalid." and, for a name, the name that is not installed.
std::string PrinterNotInstalled(const std::string& name);

// A job file of a folder back end's printer ("0001.prn", "0002.pdf", ...),
// claimed by creating it exclusively: two prints racing get distinct names,
// and nothing another user put under a name (a link, a file) is written
// through or over. Kept open while the job is written, so OutputName()
// reaches exactly the claimed file whatever happens to its name meanwhile; a
// claim never written to is given back when the object goes.
class TClaimedJobFile {
 public:
  TClaimedJobFile() = default;
  ~TClaimedJobFile();
  TClaimedJobFile(const TClaimedJobFile&) = delete;
  TClaimedJobFile& operator=(const TClaimedJobFile&) = delete;

  // False (errno set) when no name could be claimed.
  [[nodiscard]] bool Claim(const std::string& folder, const std::string& printer, const std::string& extension);
  const std::string& Path() const { return path_; }
  // A name that opens the claimed file itself, for writers that take a name.
  std::string OutputName() const;
  // Writes the whole job (into a fresh file renamed over the claimed name).
  [[nodiscard]] bool Write(const std::string& bytes);

 private:
  std::string path_;
  int fd_ = -1;
};

// One raw job, step by step: open, document, page, data, end page, end
// document. The data is handed to the printer when the document ends.
class TRawPrintJob {
 public:
  explicit TRawPrintJob(std::shared_ptr<TPrinterBackend> backend) : backend_(std::move(backend)) {}
  bool Open(const std::string& printer, std::string& error);
  bool StartDocument(const std::string& title, std::string& error);
  bool StartPage(std::string& error);
  bool Write(const std::string& bytes, size_t& written, std::string& error);
  bool EndPage(std::string& error);
  bool EndDocument(std::string& error);
  void Close();

 private:
  std::shared_ptr<TPrinterBackend> backend_;
  std::string printer_;
  std::string title_;
  std::string data_;
  bool open_ = false;
  bool inDocument_ = false;
  bool inPage_ = false;
};

// The print system's back end when it has a printer, else the PDF folder
// printer below the system root (its folder made).
std::shared_ptr<TPrinterBackend> PrintSystemOrPdfFolder(std::shared_ptr<TPrinterBackend> printSystem);

// The process's printer back end: the one installed, else the folder back end
// when QUORLEN_PRINTER_DIR names a folder, else CUPS when it has a printer,
// else the PDF folder printer below the system root.
std::shared_ptr<TPrinterBackend> PrinterBackend();
// nullptr goes back to the choice above; gives the previous one.
std::shared_ptr<TPrinterBackend> SetPrinterBackend(std::shared_ptr<TPrinterBackend> backend);

// The current printer as an index into Printers(); -1 (or an index outside the
// list) is the default printer.
int PrinterIndex();
void SetPrinterIndex(int index);
// The index of a printer name, compared without case; -1 when it is not in the list.
int PrinterIndexOf(const std::string& name);
// The name of the current printer.
std::string CurrentPrinterName();

}  // namespace quorlen

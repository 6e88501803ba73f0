/*
 * Sends raw print jobs through an exchangeable backend: one runs the CUPS programs, the other
 * writes each job as a numbered file in a printer's folder. PrinterBackend chooses at each call:
 * the installed backend, else the folder named by the environment variable, else CUPS, with a PDF
 * folder standing in when CUPS lists no printer. TRawPrintJob walks through open, document and
 * page states, gathers the bytes in memory and submits them only in EndDocument. The installed
 * backend, the default-printer source and the printer index are shared by the whole process under
 * one mutex.
 */
#include "platform/printer.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/ascii_text.h"
#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

const char* const kLpstat = "/usr/bin/lpstat";
const char* const kLp = "/usr/bin/lp";
constexpr std::chrono::seconds kHelperLimit{30};
constexpr std::chrono::seconds kSubmitLimit{120};

std::mutex g_printerMutex;
std::shared_ptr<TPrinterBackend> g_backend;
std::function<std::string()> g_defaultPrinterSource;
// Any index outside the current list, such as -1, makes CurrentPrinterName fall back to the
// backend's default.
int g_printerIndex = -1;

// Blank lines are dropped and a last line without a newline still counts: "a\n\n b" gives "a" and
// "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    if (!line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// The exit code is the last resort: a failed start and a timeout are told first, then the
// program's own error text.
std::string HelperFailure(const char* program, const TCapturedRun& run) {
  if (!run.started) return std::string("cannot start ") + program;
  if (run.timedOut) return std::string(program) + " did not finish in time";
  const std::string err = Trim(run.err);
  return err.empty() ? std::string(program) + " ended with code " + std::to_string(run.exitCode) : err;
}

// Hands back the list's own spelling of the name, and leaves `found` untouched when nothing
// matches.
bool FindIn(const std::vector<std::string>& names, const std::string& name, std::string& found) {
  for (const std::string& n : names) {
    if (SameName(n, name)) {
      found = n;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- CUPS

std::vector<std::string> TCupsPrinterBackend::Printers() {
  const TCapturedRun run = RunCaptured({kLpstat, "-e"}, {}, kHelperLimit);
  // A failed run looks the same as having no printers, so PrintSystemOrPdfFolder then turns to the
  // PDF folder.
  if (run.exitCode != 0) return {};
  return Lines(run.out);
}

// The print system's default as its own interface gives it (the programs
// with windows ask Qt, which asks CUPS); never the text of `lpstat -d`, which
// is translated and whose layout is no interface. A program without one has
// no default printer.
std::string TCupsPrinterBackend::DefaultPrinter() {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(g_printerMutex);
    // Copied under the lock but called after it is released, so a source that itself uses a
    // function locking this mutex cannot deadlock.
    source = g_defaultPrinterSource;
  }
  return source ? source() : std::string();
}

void SetDefaultPrinterSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  g_defaultPrinterSource = std::move(source);
}

bool TCupsPrinterBackend::FindPrinter(const std::string& name, std::string& found, std::string& error) {
  // Runs lpstat itself instead of calling Printers(), whose empty list could not tell a failed run
  // from a missing printer.
  const TCapturedRun run = RunCaptured({kLpstat, "-e"}, {}, kHelperLimit);
  if (run.exitCode != 0) {
    error = HelperFailure("lpstat", run);
    return false;
  }
  if (!name.empty() && FindIn(Lines(run.out), name, found)) return true;
  error = PrinterNotInstalled(name);
  return false;
}

bool TCupsPrinterBackend::Submit(const std::string& printer, const std::string& title,
                                 const std::string& bytes, std::string& error) {
  // No file is named, so lp reads the job from its standard input; "raw" has CUPS pass the bytes
  // on unfiltered. Success means the job was queued, not that it was printed.
  const TCapturedRun run = RunCaptured({kLp, "-d", printer, "-o", "raw", "-t", title}, bytes, kSubmitLimit);
  if (run.exitCode == 0) return true;
  error = HelperFailure("lp", run);
  return false;
}

// ---- folder

std::vector<std::string> TFolderPrinterBackend::Printers() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && DirectoryExists(JoinPath(folder_, name))) names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting keeps printer indexes and the fallback to the first name
  // steady between calls.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TFolderPrinterBackend::DefaultPrinter() {
  const std::vector<std::string> names = Printers();
  std::string found;
  if (!default_.empty() && FindIn(names, default_, found)) return found;
  return names.empty() ? std::string() : names.front();
}

bool TFolderPrinterBackend::FindPrinter(const std::string& name, std::string& found, std::string& error) {
  if (!name.empty() && FindIn(Printers(), name, found)) return true;
  error = PrinterNotInstalled(name);
  return false;
}

std::string PrinterNotInstalled(const std::string& name) {
  if (name.empty()) return "The printer name is invalid.";
  return "The printer name is invalid.  The printer \"" + name + "\" is not installed.";
}

bool TFolderPrinterBackend::Submit(const std::string& printer, const std::string& /*title*/,
                                   const std::string& bytes, std::string& error) {
  std::string found;
  // Claim creates a missing folder, so without this check an unknown name would become a new
  // printer.
  if (!FindPrinter(printer, found, error)) return false;
  TClaimedJobFile job;
  if (!job.Claim(folder_, found, "prn") || !job.Write(bytes)) {
    error = "The job could not be written.";
    return false;
  }
  lastJob_ = job.Path();
  return true;
}

// Removes a claim that was never filled. The device and inode comparison makes sure the path still
// names the claimed file, so a file that has since replaced it stays.
TClaimedJobFile::~TClaimedJobFile() {
  if (fd_ < 0) return;
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) == 0 && open.st_size == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

bool TClaimedJobFile::Claim(const std::string& folder, const std::string& printer, const std::string& extension) {
  const std::string dir = JoinPath(folder, printer);
  if (!ForceDirectories(dir)) return false;
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.%s", n, extension.c_str());
    const std::string path = JoinPath(dir, name);
    // Exclusive creation keeps two programs from getting the same number. With 0001.prn and
    // 0002.prn present, the job gets 0003.prn.
    const int fd = CreateFileExclusive(path, TFileMode{kGroupReadFileMode});
    if (fd >= 0) {
      path_ = path;
      fd_ = fd;
      return true;
    }
    // Only a taken name is worth trying the next number; any other error ends the search with
    // errno left for the caller.
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Reaches the claimed file through its descriptor, so the name works only inside this process and
// only while the claim is open, not after Write.
std::string TClaimedJobFile::OutputName() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool TClaimedJobFile::Write(const std::string& bytes) {
  if (fd_ < 0 || !WriteFileAtomic(path_, bytes, kGroupReadFileMode)) return false;
  ::close(fd_);
  // The written file has taken over the path, so the placeholder's descriptor is done with; -1
  // also makes a second Write fail and leaves the destructor nothing to do.
  fd_ = -1;
  return true;
}

// ---- one raw job

bool TRawPrintJob::Open(const std::string& printer, std::string& error) {
  if (!backend_->FindPrinter(printer, printer_, error)) return false;
  open_ = true;
  return true;
}

bool TRawPrintJob::StartDocument(const std::string& title, std::string& error) {
  if (!open_ || inDocument_) {
    error = "The printer is not open.";
    return false;
  }
  title_ = title;
  data_.clear();
  inDocument_ = true;
  return true;
}

bool TRawPrintJob::StartPage(std::string& error) {
  if (!inDocument_ || inPage_) {
    error = "No document was started.";
    return false;
  }
  inPage_ = true;
  return true;
}

bool TRawPrintJob::Write(const std::string& bytes, size_t& written, std::string& error) {
  written = 0;
  if (!inPage_) {
    error = "No page was started.";
    return false;
  }
  // Pages leave no mark in the data: the bytes of successive pages are simply joined.
  data_ += bytes;
  written = bytes.size();
  return true;
}

bool TRawPrintJob::EndPage(std::string& error) {
  if (!inPage_) {
    error = "No page was started.";
    return false;
  }
  inPage_ = false;
  return true;
}

bool TRawPrintJob::EndDocument(std::string& error) {
  if (!inDocument_) {
    error = "No document was started.";
    return false;
  }
  // The state is reset before submitting and the data dropped after it, whatever the result, so a
  // retry must start the document again. A page still open is ended too.
  inDocument_ = false;
  inPage_ = false;
  const bool ok = backend_->Submit(printer_, title_, data_, error);
  data_.clear();
  return ok;
}

// Abandons a document that was not ended: its bytes are dropped and nothing is submitted.
void TRawPrintJob::Close() {
  open_ = false;
  inDocument_ = false;
  inPage_ = false;
  data_.clear();
}

// ---- the process's printers

std::shared_ptr<TPrinterBackend> PrinterBackend() {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  if (g_backend) return g_backend;
  if (const char* folder = std::getenv(kPrinterFolderVariable); folder != nullptr && *folder != '\0') {
    return std::make_shared<TFolderPrinterBackend>(folder);
  }
  // Runs with the mutex held, and it is not recursive, so nothing called from here, Printers()
  // included, may lock it again.
  return PrintSystemOrPdfFolder(std::make_shared<TCupsPrinterBackend>());
}

std::shared_ptr<TPrinterBackend> PrintSystemOrPdfFolder(std::shared_ptr<TPrinterBackend> printSystem) {
  if (!printSystem->Printers().empty()) return printSystem;
  // Without a printer of the print system, printing still works: into files.
  const std::string folder = JoinPath(QuorlenRoot(), kPdfPrinterFolder);
  (void)ForceDirectories(JoinPath(folder, kPdfPrinterName));
  return std::make_shared<TFolderPrinterBackend>(folder, kPdfPrinterName, true);
}

// Returns the previous backend so that a caller can put it back; null restores the automatic
// choice.
std::shared_ptr<TPrinterBackend> SetPrinterBackend(std::shared_ptr<TPrinterBackend> backend) {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  std::shared_ptr<TPrinterBackend> previous = g_backend;
  g_backend = std::move(backend);
  return previous;
}

int PrinterIndex() {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  return g_printerIndex;
}

void SetPrinterIndex(int index) {
  std::lock_guard<std::mutex> lock(g_printerMutex);
  g_printerIndex = index;
}

// The index holds only for the list as it is now; printers added or removed later can shift it.
int PrinterIndexOf(const std::string& name) {
  const std::vector<std::string> names = PrinterBackend()->Printers();
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string CurrentPrinterName() {
  // One backend serves both the list and the default, so the two cannot come from different ones.
  // With two printers, index 1 gives the second and index 2 the default.
  const std::shared_ptr<TPrinterBackend> backend = PrinterBackend();
  const int index = PrinterIndex();
  const std::vector<std::string> names = backend->Printers();
  if (index >= 0 && index < static_cast<int>(names.size())) return names[static_cast<size_t>(index)];
  return backend->DefaultPrinter();
}

}  // namespace quorlen

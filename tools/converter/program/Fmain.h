#pragma once
// QVConvert's main window: a small fixed window that exists to run the
// conversion once, repair the server's auto-start entry and end.
#include <QWidget>
#include <string>

namespace quorlen {

struct TConversionSummary;

// The closing message of a run: how many history files and records went into
// the database, or that none did.
std::string ConversionDoneMessage(const TConversionSummary& summary);

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Quorlen Conversion";
  static constexpr const char* kServerRunning =
      "The Quorlen Server is running.  Use its menu command \"Convert Transaction Files to v6\", or stop the "
      "server, to convert the transaction files.";
  static constexpr const char* kServerLockUnusable =
      "The conversion cannot take the Quorlen Server's lock, which keeps a server from starting during it: ";
  // Followed by the link program's name.
  static constexpr const char* kLinkRunning =
      "A link program of the Quorlen Server is running; the transaction files are converted once it has ended: ";
  static constexpr const char* kLinkLockUnusable =
      "The conversion cannot take the lock that keeps a link program from starting during it: ";
  static constexpr const char* kNoSecurityService =
      "ConvertTranFiles:  The Quorlen Security Service was not detected.  No transaction file was converted.";

  explicit TfrmMain(QWidget* parent = nullptr);

  // The work of the window's creation; ends with a message of what was
  // converted (and where the errors are). Gives the program's exit status: 0,
  // or 1 when the run wrote "ConversionErrors.log" or converted nothing
  // because the server runs or the key service cannot be reached.
  int FormCreate();
};

}  // namespace quorlen

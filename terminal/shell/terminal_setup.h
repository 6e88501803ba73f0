#pragma once
// The terminal's setup without widgets: the map from every control of the
// setup dialog to its setting of "Quorlen.ini", the dialog's pages and
// categories, and the steps of its save that are not about controls (the
// transaction folder's check, the pick lists, the server's auto-start).
#include <string>
#include <variant>
#include <vector>

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

inline constexpr const char* kSetupCaption = "Quorlen - Setup";
inline constexpr const char* kSetupMessageTitle = "Quorlen Setup";
// Said at a save that leaves debit cards on with no PIN pad configured: a
// debit sale would fail only at Process.
inline constexpr const char* kDebitWithoutPinPad =
    "Debit card transactions are on, but no PIN pad is configured on this computer: a debit card cannot be "
    "taken until one is set up (Debit Card, PIN Pad Device Setup...).";
inline constexpr const char* kInvalidFolderMessage = "Invalid transaction folder.  Please select a valid folder.";
inline constexpr const char* kSaveChangesQuestion = "Save changes before exiting Setup?";
inline constexpr const char* kNoDeviceConfigured = "No Device Configured";

// The pages in the dialog's order.
enum class TTerminalSetupPage { CCGeneral, Transactions, MultiUser, Receipts, Printing, Lists, Display, GFGeneral };

struct TTerminalSetupPageInfo {
  TTerminalSetupPage page;
  const char* name;     // the tab sheet's control name
  const char* caption;  // the tab's text
};
const std::vector<TTerminalSetupPageInfo>& TerminalSetupPages();
const TTerminalSetupPageInfo& TerminalSetupPageInfo(TTerminalSetupPage page);

// The navigation bar's items: the pages each one shows, the first becoming current.
struct TSetupCategory {
  const char* caption;
  std::vector<TTerminalSetupPage> pages;
  int helpContext;
};
const std::vector<TSetupCategory>& SetupCategories();

enum class TSetupKind {
  Check,      // check box
  Radio,      // the first of two radio buttons: on for true, its partner for false
  Text,       // text box
  Spin,       // number box with limits and a step
  Printer,    // list of the installed printers; no selection for another name
  Color,      // colour panel with its button; the setting is the colour number as decimal text
  CheckType,  // list of the check verification services; the setting is the type number
};

using TSetupMember = std::variant<std::string TVSKKDRini::*, int TVSKKDRini::*, bool TVSKKDRini::*>;

struct TSetupSetting {
  TTerminalSetupPage page;
  const char* group;  // the group box that holds the control; null for none
  TSetupKind kind;
  const char* control;
  const char* caption;  // the control's own text or its label; for a colour the button's
  const char* section;
  const char* key;
  const char* defaultValue;  // as the file would hold it
  TSetupMember member;
  int maxLength = 0;  // of a text box (0 no limit)
  int minimum = 0;    // of a number box
  int maximum = 0;
  int step = 1;
  bool upperCase = false;
  bool clientOnly = false;       // saved only with the client option
  bool path = false;             // a folder: shown as this machine's path
  const char* hint = nullptr;    // shown in the status bar while it has the focus
  const char* partner = nullptr;  // Radio: the button for false, with its caption
  const char* partnerCaption = nullptr;
  const char* note = nullptr;     // Radio: the text beside it; Color: the header it colours
  const char* partnerNote = nullptr;
  bool hidden = false;
};

// Every control bound to a setting, in the order of the pages.
const std::vector<TSetupSetting>& TerminalSetupMap();
const TSetupSetting* SetupSetting(const std::string& control);

// The services the check verification list offers: "STARChek" alone under
// EFSNet as credit processor, otherwise the four the terminal supports.
std::vector<std::string> CheckServiceItems(bool efsnet);
// The entry to select for a stored type: its name's position, or 0.
int CheckServiceIndex(const std::vector<std::string>& items, int storedType);

// A client's transaction folder must exist. Tested without making it the
// working folder of the program; a relative folder is taken from the
// installation folder.
bool ValidTransactionFolder(const std::string& folder);

// The lines of a list without those that are empty after trimming blanks.
std::vector<std::string> WithoutBlankLines(const std::vector<std::string>& lines);

// The server of this computer no longer starts at log-on: its settings are
// read, automatic start switched off and saved (which removes the auto-start
// entry). Raises EQuorlenError when the settings cannot be written.
void SwitchServerAutoStartOff();

// What each row of the map holds in `settings`, in the map's order, as text:
// what the dialog showed, kept to tell at Save what changed meanwhile.
std::vector<std::string> SetupRowValues(const TVSKKDRini& settings);
// "[SECTION] KEY" of every row whose value the files changed since the
// dialog showed `shown` (the server's fail-over or offline switch, another
// program's save) while the owner left it as shown: a save writes only what
// the owner changed, so these stand as the files hold them, and the dialog
// says so.
std::vector<std::string> SetupKeysChangedMeanwhile(const std::vector<std::string>& shown, const TVSKKDRini& owner,
                                                   const TVSKKDRini& now);
// After a save: the server of this computer takes the terminal's check
// service (ShareTerminalCheckServiceWithServer) only when the owner changed
// it here (`owner` against what was `shown`), from the terminal's settings as
// they are on file now; otherwise the server's own choice stands. Raises
// EQuorlenError when the server's settings cannot be written.
void ShareCheckServiceChangedHere(const std::vector<std::string>& shown, const TVSKKDRini& owner);
// The words the dialog shows after a save that left such keys.
std::string KeysLeftMessage(const std::vector<std::string>& keys);

}  // namespace quorlen

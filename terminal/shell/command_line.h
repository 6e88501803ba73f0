#pragma once
// How point-of-sale software drives the terminal through its command line:
// the switches it passes, the page they open and the boxes they fill, and
// whether the program ends after the transaction and where it leaves its
// result. Every switch is read from the process's parameters, the program
// path included, so a path that happens to hold a switch's name counts too;
// but the result file's path is the result file's alone (a folder "clerk"
// below it names no clerk).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorlen {

struct TCommandLine {
  std::string amount;
  std::string account;
  std::string expiry;
  std::string zip;
  std::string address;
  std::string receipt;
  std::string clerk;
  std::string approvalCode;
  // Kept as given; no page takes a swipe from the command line.
  std::string swipe;
  // Upper-cased.
  std::string transactionType;
  bool autoClose = false;
  // Empty: no result file.
  std::string resultFile;
};

// A value switch counts wherever its name stands in the upper-cased
// parameter, but in a "/RESULTFILE" parameter; its value is the text after
// the parameter's first ':' as written (the whole parameter when there is
// none). "/AUTOCLOSE" counts only as the whole parameter; "/RESULTFILE" by
// its first eleven characters, with the path after one separator character
// of any kind. The last parameter that holds a switch wins.
TCommandLine ScanCommandLine(const std::vector<std::string>& parameters);

// Where the value of the value switch `name` (upper case) starts in
// `parameter` as the scan reads it; npos when the parameter does not hold
// it. The scan's rule, for the blanking of the card data on the command line
// (card_data_switches.h).
std::size_t SwitchValueAt(const std::string& parameter, const char* name);

// Whether `parameter` is "/RESULTFILE" and its path: a path, which holds no
// other switch whatever its folders are named.
bool IsResultFileSwitch(const std::string& parameter);

// Whether a parameter is one of the switches above as ScanCommandLine finds
// them, or holds "/REPORT" (report mode, IsReportMode).
bool IsTerminalSwitch(const std::string& parameter);

inline constexpr const char* kInsufficientRightsText = "Insufficient rights for transaction type:  ";

// What the window does with the switches after a log-in.
struct TCommandLinePlan {
  // Not empty: the user lacks the right to this type; nothing else happens.
  std::string refusedType;
  // Every box of the type's group, even those whose switch was absent.
  std::vector<std::pair<std::string, std::string>> boxes;
  int page = -1;  // -1: the current page stays
  // Empty: the focus stays (an account was given, or no amount).
  std::string focusBox;
};

// `itemEnabled` answers whether a Transaction menu item is enabled, which is
// what stands for the user's right to its transaction.
TCommandLinePlan PlanCommandLine(const TCommandLine& line,
                                 const std::function<bool(const std::string& menuItem)>& itemEnabled);

}  // namespace quorlen

/*
 * Describes the setup dialog as data: pages, categories and one row per setting, each row tying a
 * control to its section, key, default and TVSKKDRini member. The row table is built once and
 * shared, and its order matters, because SetupRowValues returns plain texts in that order and the
 * comparing functions match them by index. Comparing the values first shown, the dialog's own and
 * those now stored tells which side changed a setting. The remaining functions check or prepare
 * single inputs, word a message and switch off the server's automatic start.
 */
#include "terminal/shell/terminal_setup.h"

#include <algorithm>

#include "platform/ascii_text.h"
#include "common/cards/option_tables.h"
#include "common/settings/check_service_agreement.h"
#include "common/settings/monitor_setup.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using P = TTerminalSetupPage;
using K = TSetupKind;
using T = TVSKKDRini;

constexpr const char* kRequired = "Required/Optional Fields";
constexpr const char* kSwipeDelay = "Credit Card Swipe Delay";
constexpr const char* kCheckVerification = "Check Verification";
constexpr const char* kDebitCard = "Debit Card";
constexpr const char* kReceiptInformation = "Receipt Information";
constexpr const char* kFortyColumn = "General 40 Column Options (Receipts and Reports) ";
constexpr const char* kCCColors = "Credit Card Colors";
constexpr const char* kGFColors = "Gift Card Colors";

constexpr const char* kAvsHint = "Require a zipcode for AVS if the credit card is not swiped";
constexpr const char* kCopiesHint = "Number of receipts to print after a successful transaction";
constexpr const char* kAddressHint = "Address information to print on receipt";

TSetupSetting Row(P page, const char* group, K kind, const char* control, const char* caption, const char* section,
                  const char* key, const char* defaultValue, TSetupMember member, const char* hint = nullptr) {
  // The values are given by position, so their order must follow the fields of TSetupSetting. The
  // other makers go through here and then fill in only what their kind adds.
  TSetupSetting row{page, group, kind, control, caption, section, key, defaultValue, member};
  row.hint = hint;
  return row;
}

TSetupSetting Text(P page, const char* group, const char* control, const char* caption, const char* key,
                   std::string T::*member, int maxLength, const char* hint) {
  // Fixes the section to RECEIPTS and the default to empty text. A text setting of another
  // section, such as the transaction folder, is therefore made with Row directly and gets no
  // length limit from here.
  TSetupSetting row = Row(page, group, K::Text, control, caption, "RECEIPTS", key, "", member, hint);
  row.maxLength = maxLength;
  return row;
}

TSetupSetting Spin(P page, const char* group, const char* control, const char* caption, const char* section,
                   const char* key, const char* defaultValue, int T::*member, int minimum, int maximum, int step,
                   const char* hint) {
  TSetupSetting row = Row(page, group, K::Spin, control, caption, section, key, defaultValue, member, hint);
  // The default is text while the limits are numbers, and nothing here compares them, so keep them
  // in step by hand. The swipe delay, for example, has the default "2000" within 500 to 20000, in
  // steps of 100.
  row.minimum = minimum;
  row.maximum = maximum;
  row.step = step;
  return row;
}

TSetupSetting Radio(P page, const char* group, const char* control, const char* caption, const char* partner,
                    const char* partnerCaption, const char* section, const char* key, const char* defaultValue,
                    bool T::*member, const char* note, const char* partnerNote) {
  TSetupSetting row = Row(page, group, K::Radio, control, caption, section, key, defaultValue, member);
  // Two buttons share one row, one key and one bool. The partner exists only as a field of this
  // row, so SetupSetting finds "rbLocalModem" but returns null for "rbRemoteModem".
  row.partner = partner;
  row.note = note;
  row.partnerCaption = partnerCaption;
  row.partnerNote = partnerNote;
  return row;
}

TSetupSetting Color(P page, const char* group, const char* control, const char* caption, const char* key,
                    const char* defaultValue, std::string T::*member, const char* header) {
  TSetupSetting row = Row(page, group, K::Color, control, caption, "DISPLAY", key, defaultValue, member);
  // Colour rows use the note field for the name of their header control, not for explanatory text
  // as radio rows do.
  row.note = header;
  return row;
}

// To add a setting, add a row here; the value lists and comparisons then take it in by themselves.
// No row belongs to the Lists page. A control name should occur once, since SetupSetting returns
// the first match.
std::vector<TSetupSetting> BuildMap() {
  std::vector<TSetupSetting> map = {
      // General (credit)
      Row(P::CCGeneral, kRequired, K::Check, "chkRequireZip", "Require ZIP Code", "GENERAL", "REQUIREZIP", "0",
          &T::RequireZip, kAvsHint),
      Row(P::CCGeneral, kRequired, K::Check, "chkRequireAddress", "Require Address", "GENERAL", "REQUIREADDRESS", "0",
          &T::RequireAddress, kAvsHint),
      Row(P::CCGeneral, kRequired, K::Check, "chkRequireCVV2", "Require CVV2", "GENERAL", "REQUIRECVV2", "0",
          &T::RequireCVV2, kAvsHint),
      Row(P::CCGeneral, kRequired, K::Check, "chkRequireReceiptNo", "Require Receipt Number", "GENERAL",
          "REQUIRERECEIPTNO", "0", &T::RequireReceiptNo, "Requre a receipt number for purchase and force transactions"),
      Row(P::CCGeneral, kRequired, K::Check, "chkRequireClerk", "Require Clerk ID", "GENERAL", "REQUIRECLERKID", "0",
          &T::RequireClerkID, "Requre a Clerk ID for credit card transactions"),
      Spin(P::CCGeneral, kSwipeDelay, "spinCCSwipeDelay", "Credit Card Swipe Delay", "GENERAL", "CREDITCARDDELAY",
           "2000", &T::CreditCardDelay, 500, 20000, 100, nullptr),
      // Transactions
      Row(P::Transactions, kCheckVerification, K::Check, "chkCheckVerification", "Enable Check Verification",
          "GENERAL", "USECHECKVERIFICATION", "0", &T::UseCheckVerification, "Display Check Verification option"),
      Row(P::Transactions, kCheckVerification, K::CheckType, "cmbCheckType", "Check Verification Service", "GENERAL",
          "CHECKVERIFICATIONTYPE", "0", &T::CheckVerificationType, "Check type for check verification"),
      Row(P::Transactions, kCheckVerification, K::Text, "txtCheckMID", "eCheck Merchant ID:", "GENERAL", "CHECKMID",
          "", &T::CheckMID),
      Row(P::Transactions, kDebitCard, K::Check, "chkDebit", "Enable Debit Card Transactions", "GENERAL", "USEDEBIT",
          "0", &T::UseDebit, "Display Debit card option"),
      // Multi-User
      Radio(P::MultiUser, nullptr, "rbLocalModem",
            "Single User/Server - Use Modem or Internet connection on this computer ", "rbRemoteModem",
            "Client - Use Modem or Internet connection on another computer", "MULTIUSER", "USELOCALMODEM", "1",
            &T::UseLocalModem,
            "The modem connected to this computer will be used for dial out credit card processing.  ",
            "The modem connected to another computer will be used for dial out credit card processing.  "
            "Transactions are processed by the other computer when the Quorlen Server program polls the following "
            "directory:"),
      Row(P::MultiUser, nullptr, K::Text, "txtRemoteTransDir", "Transaction Folder", "DIRECTORIES", "TRANSACTIONDIR",
          "", &T::TransactionDir, "Transaction folder"),
      Row(P::MultiUser, nullptr, K::Check, "chkSingleShutDownServer", "Close Quorlen Server when client closes",
          "GENERAL", "SHUTDOWNSERVERWITHCLIENT", "0", &T::ShutdownServerWithClient),
      // Receipts
      Row(P::Receipts, nullptr, K::Printer, "cmbReceiptPrinter", "Receipt Printer", "RECEIPTS", "RECEIPT_PRINTER", "",
          &T::ReceiptPrinter, "Default receipt printer"),
      Spin(P::Receipts, nullptr, "spinReceiptCopies", "Receipt Copies", "RECEIPTS", "NUMBER_RECEIPTS", "0",
           &T::NumberReceipts, 0, 100, 1, kCopiesHint),
      Text(P::Receipts, kReceiptInformation, "txtRcptStoreName", "Store Name", "STORE_NAME", &T::StoreName, 40,
           "Name of store to print on receipt"),
      Text(P::Receipts, kReceiptInformation, "txtRcptAddress1", "Address 1", "ADDRESS1", &T::Address1, 40,
           kAddressHint),
      Text(P::Receipts, kReceiptInformation, "txtRcptAddress2", "Address 2", "ADDRESS2", &T::Address2, 40,
           kAddressHint),
      Text(P::Receipts, kReceiptInformation, "txtRcptCity", "City", "CIY", &T::City, 25, "City to print on receipt"),
      Text(P::Receipts, kReceiptInformation, "txtRcptState", "State", "STATE", &T::State, 2,
           "State to print on receipt"),
      Text(P::Receipts, kReceiptInformation, "txtRcptZip", "ZIP", "ZIP", &T::Zip, 9, "Zip to print on receipt"),
      Text(P::Receipts, kReceiptInformation, "txtRcptPolicy1", "Policy 1", "POLICY1", &T::Policy1, 40,
           "Policy to print at bottom of receipt - line #1"),
      Text(P::Receipts, kReceiptInformation, "txtRcptPolicy2", "Policy 2", "POLICY2", &T::Policy2, 40,
           "Policy to print at bottom of receipt - line #2"),
      Text(P::Receipts, kReceiptInformation, "txtRcptPolicy3", "Policy 3", "POLICY3", &T::Policy3, 40,
           "Policy to print at bottom of receipt - line #3"),
      // Printing
      Radio(P::Printing, nullptr, "rbReport40Column", "Print 40 Column receipt printer reports", "rbReportStandard",
            "Print Standard 8.5 x 11 page reports", "REPORTS", "REPORT40COLUMNFORMAT", "0",
            &T::Report40ColumnFormat, "Reports will be formatted  to print on 40 column receipt printers.",
            "Reports will be formatted to print on standard 8.5x11 paper."),
      Row(P::Printing, kFortyColumn, K::Check, "chkRcptLineFeed", "Line Feed after each line", "RECEIPTS",
          "LINE_FEED_AFTER_LINE", "1", &T::LineFeedAfterLine),
      Row(P::Printing, kFortyColumn, K::Check, "chkRcptPageFeed", "Page Feed at end of receipt", "RECEIPTS",
          "PAGE_FEED_AT_END", "1", &T::PageFeedAtEnd),
      Spin(P::Printing, kFortyColumn, "spinRcptLineFeeds", "Line Feeds after receipt", "RECEIPTS",
           "NUMBER_FEED_LINES", "0", &T::NumberFeedLines, 0, 100, 1, kCopiesHint),
      Row(P::Printing, kFortyColumn, K::Check, "chkRcptWindowsPrinting", "Print through the page printer (or a PDF file)",
          "RECEIPTS", "WINDOWS_RCPT_PRINTING", "0", &T::WindowsRcptPrinting),
      // Display
      Color(P::Display, kCCColors, "pnlCCStartColor", "Color 1...", "CCSTARTCOLOR", "8388608", &T::CCStartColor,
            "hdrCCColors"),
      Color(P::Display, kCCColors, "pnlCCEndColor", "Color 2...", "CCENDCOLOR", "0", &T::CCEndColor, "hdrCCColors"),
      Color(P::Display, kGFColors, "pnlGFStartColor", "Color 1...", "GFSTARTCOLOR", "4210688", &T::GFStartColor,
            "hdrGFColors"),
      Color(P::Display, kGFColors, "pnlGFEndColor", "Color 2...", "GFENDCOLOR", "0", &T::GFEndColor, "hdrGFColors"),
      // General (gift)
      Row(P::GFGeneral, kRequired, K::Check, "chkGiftRequireClerk", "Require Clerk ID", "GENERAL",
          "GIFTREQUIRECLERKID", "0", &T::GiftRequireClerkID, "Requre a Clerk ID for gift card transactions"),
      Row(P::GFGeneral, kRequired, K::Check, "chkGiftRequireReceipt", "Require Receipt Number", "GENERAL",
          "GIFTREQUIRERECEIPTNO", "0", &T::GiftRequireReceiptNo, "Requre a receipt number for gift card transactions"),
  };
  for (TSetupSetting& row : map) {
    // Copied into a string so that the comparisons below test the text and not the pointers. The
    // names must match the table exactly: after a control is renamed there, its special rule would
    // silently stop applying.
    const std::string name = row.control;
    // This row is made with Row, which takes no length, so its limit is set here.
    if (name == "txtCheckMID") row.maxLength = 20;
    if (name == "txtRcptState") row.upperCase = true;
    if (name == "txtRemoteTransDir") row.clientOnly = row.path = true;
    // A hidden row stays in the map, so its value is still listed and compared like the others.
    if (name == "chkSingleShutDownServer") row.hidden = true;
  }
  return map;
}

}  // namespace

const std::vector<TTerminalSetupPageInfo>& TerminalSetupPages() {
  // The order must follow the values of TTerminalSetupPage, because TerminalSetupPageInfo uses the
  // enumerator as an index. A page added in the middle of only one of the two would give later
  // pages the wrong tab and caption.
  static const std::vector<TTerminalSetupPageInfo> pages = {
      {P::CCGeneral, "tabCCGeneral", "General"}, {P::Transactions, "tabTransactions", "Transactions"},
      {P::MultiUser, "tabMultiUser", "Multi-User"}, {P::Receipts, "tabReceipts", "Receipts"},
      {P::Printing, "tabPrinting", "Printing"},   {P::Lists, "tabLists", "Lists"},
      {P::Display, "tabDisplay", "Display"},      {P::GFGeneral, "tabGFGeneral", "General"},
  };
  return pages;
}

const TTerminalSetupPageInfo& TerminalSetupPageInfo(TTerminalSetupPage page) {
  // There is no range check; the page must be one that has an entry in the list.
  return TerminalSetupPages()[static_cast<std::size_t>(page)];
}

const std::vector<TSetupCategory>& SetupCategories() {
  // Each of the eight pages stands under exactly one category. Two pages share the caption
  // "General", one for credit and one for gift cards, so tell pages apart by enumerator or tab
  // name and not by caption.
  static const std::vector<TSetupCategory> categories = {
      {"General Options", {P::MultiUser, P::Receipts, P::Printing, P::Lists, P::Display}, 1001},
      {"Credit Cards", {P::CCGeneral, P::Transactions}, 1002},
      {"Gift Cards", {P::GFGeneral}, 1003},
  };
  return categories;
}

const std::vector<TSetupSetting>& TerminalSetupMap() {
  // Built on the first call and never changed afterwards, so pointers to its rows, such as those
  // SetupSetting returns, stay good while the program runs.
  static const std::vector<TSetupSetting> map = BuildMap();
  return map;
}

const TSetupSetting* SetupSetting(const std::string& control) {
  for (const TSetupSetting& row : TerminalSetupMap()) {
    // Compares text with regard to case. Callers must be ready for null, which is the answer for
    // an unknown name.
    if (control == row.control) return &row;
  }
  return nullptr;
}

std::vector<std::string> CheckServiceItems(bool efsnet) {
  if (efsnet) return {"STARChek"};
  // CheckServiceIndex looks these texts up by the name CheckVerTypeName gives, so a changed
  // spelling here would make a stored service fall back to the first item.
  return {"None", "Tarnwell Check DL", "TeleCheck", "Tarnwell eCheck"};
}

int CheckServiceIndex(const std::vector<std::string>& items, int storedType) {
  // Looks up by name because a position in the list need not equal the stored type: "STARChek" is
  // at 0 in its one-item list whatever its number. A type whose name is not offered selects item
  // 0, which is "None" in the longer list.
  const auto found = std::find(items.begin(), items.end(), CheckVerTypeName(storedType));
  return found == items.end() ? 0 : static_cast<int>(found - items.begin());
}

bool ValidTransactionFolder(const std::string& folder) {
  if (Trim(folder).empty()) return false;
  std::string path = MapPath(folder);
  // A folder that does not map to an absolute path is taken as relative to the installation
  // folder, so "trans" is looked for beneath InstallDir() and not beneath the current directory.
  if (path.front() != '/') path = MapPath(JoinPath(InstallDir(), folder));
  return DirectoryExists(path);
}

std::vector<std::string> WithoutBlankLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // Trimming serves only the test; a kept line retains its own leading and trailing blanks, and
    // the order is unchanged.
    if (!Trim(line).empty()) kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> SetupRowValues(const TVSKKDRini& settings) {
  std::vector<std::string> values;
  for (const TSetupSetting& row : TerminalSetupMap()) {
    // The member is a variant of pointers to members of different types, so the visitor is
    // compiled once for each type and reads the field from the given settings.
    std::visit(
        [&](auto member) {
          const auto& value = settings.*member;
          using V = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
          // The choice must be made at compile time, since std::to_string has no overload for
          // strings. A bool goes through the other branch as a number, so true becomes "1" and
          // false "0".
          if constexpr (std::is_same_v<V, std::string>) {
            values.push_back(value);
          } else {
            values.push_back(std::to_string(value));
          }
        },
        row.member);
  }
  return values;
}

std::vector<std::string> SetupKeysChangedMeanwhile(const std::vector<std::string>& shown, const TVSKKDRini& owner,
                                                   const TVSKKDRini& now) {
  // All three lists come in map order, which lets index i mean the same setting in each. `shown`
  // must therefore be an earlier result of SetupRowValues.
  const std::vector<std::string> mine = SetupRowValues(owner);
  const std::vector<std::string> files = SetupRowValues(now);
  const std::vector<TSetupSetting>& map = TerminalSetupMap();
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < map.size() && i < shown.size(); ++i) {
    // Keeps only settings changed in the file and not here. Shown "0", own "0" and file "1" is
    // reported; shown "0", own "1" and file "1" is not, because the user changed it too. An
    // unchanged file value is passed over whatever the user did.
    if (files[i] == shown[i] || mine[i] != shown[i]) continue;
    // Gives for example "[GENERAL] REQUIREZIP", the form in which KeysLeftMessage lists it.
    const std::string key = std::string("[") + map[i].section + "] " + map[i].key;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

void ShareCheckServiceChangedHere(const std::vector<std::string>& shown, const TVSKKDRini& owner) {
  const std::vector<std::string> mine = SetupRowValues(owner);
  const std::vector<TSetupSetting>& map = TerminalSetupMap();
  bool changed = false;
  for (std::size_t i = 0; i < map.size() && i < shown.size(); ++i) {
    const std::string key = map[i].key;
    const bool checkService = key == "USECHECKVERIFICATION" || key == "CHECKVERIFICATIONTYPE";
    // Once set, the flag stays set for the rest of the loop. Only these two keys count, so edits
    // to other settings cause no sharing.
    changed = changed || (checkService && mine[i] != shown[i]);
  }
  // Passes on newly constructed settings and not `owner`, which serves only to detect the change.
  if (changed) ShareTerminalCheckServiceWithServer(TVSKKDRini(false));
}

std::string KeysLeftMessage(const std::vector<std::string>& keys) {
  // The introduction is produced even for an empty list and would then announce nothing, so call
  // this only when there are keys to name.
  std::string text = "Your changes are saved. While this window was open the server changed these settings, "
                     "which are left as the server set them:";
  for (const std::string& key : keys) text += "\n" + key;
  return text;
}

void SwitchServerAutoStartOff() {
  // Automatic start belongs to TMonitorSetup and not to TVSKKDRini, so it has no row in the map
  // and the comparisons above do not see this change.
  TMonitorSetup server;
  server.AutoStart = false;
  server.Save();
}

}  // namespace quorlen

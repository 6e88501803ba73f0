#pragma once
// The connection, modem and gift-card pages of the server setup without their
// widgets: how the connection-type lists stand for the stored connection keys,
// the modem lists, the modem set-up programs, the gift batch-number question
// and the gift processor's setup file.
#include <optional>
#include <string>
#include <vector>

#include "common/settings/settings_helpers.h"

namespace quorlen {

// A list whose items are read at the load (the modem lines) and the item shown.
struct TSetupChoice {
  std::vector<std::string> items;
  std::string text;  // empty: no item selected
};

// One item of a connection-type list and the keys it stands for; a null
// IP type leaves the stored one unchanged.
struct TCommTypeChoice {
  const char* item;
  const char* primary;
  const char* secondary;
  const char* ipType;
};

const std::vector<TCommTypeChoice>& CCCommTypes();
const std::vector<TCommTypeChoice>& GiftCommTypes();
const std::vector<std::string>& CCCommTypeItems();
const std::vector<std::string>& GiftCommTypeItems();
const std::vector<std::string>& DialAttemptItems();
const std::vector<std::string>& ModemSpeedItems();

// The item of the stored keys: both "IP", or one "IP" and the other "MODEM"
// (either order), chooses among the IP items by the IP type; anything else is
// the modem item.
std::string CommTypeItem(const std::vector<TCommTypeChoice>& choices, const std::string& primary,
                         const std::string& secondary, const std::string& ipType = "");
// Writes the keys of `item`; an item not in the list (none selected) leaves
// them as they are. `ipType` is null for a link without an IP type.
void StoreCommType(const std::vector<TCommTypeChoice>& choices, const std::string& item, std::string& primary,
                   std::string& secondary, std::string* ipType);

// The machine's modem lines, and the one equal to `line` without regard to
// case as the shown item (none when it is not among them).
TSetupChoice ModemChoice(const std::string& line);

// The hold-line time's spin box runs from 1 to this many seconds.
inline constexpr int kMaxHoldLineTime = 500;

// The modem set-up programs of the two processors.
inline constexpr const char* kFirstModemSetupProgram = "C:\\TWL\\KDRConfigModem.exe";
inline constexpr const char* kGiftModemSetupProgram = "C:\\FZ\\FZConfigModem.exe";

inline constexpr const char* kModemNotSaved =
    "A modem must be selected and the settings saved before configuring the modem.";
inline constexpr const char* kModemHardware =
    "The hardware settings for the modem must be configured as follows to work with Quorlen:\n\nPort Speed: 1200 "
    "or 2400\nData Bits: 7\nParity: Even\nStop Bits: 1";

// "Configure...": without a modem or with unsaved changes only the request to
// save first; otherwise the hardware note, then the program runs to its end
// (one that cannot be started is not reported).
void ConfigureModem(const char* program, const std::string& modem, bool unsavedChanges);

inline constexpr const char* kGiftBatchQuestion =
    "Warning!  Modifiying the current Gift Card Batch Number can cause data corruption and reporting problems! "
    "\n\nThe Gift Card Batch Number and Batch Reference Number should only be modified when the current Batch "
    "Reference Number is 0.  It is recommended that the current Gift Card Batch be settled before the numbers are "
    "modified. \n\nContinue?";
inline constexpr const char* kGiftBatchShortQuestion =
    "Warning!  Modifiying the current Gift Card Batch Number can cause data corruption and reporting problems! "
    "\n\nModify the current Batch Number and Batch Reference Number?";

// The gift batch numbers' "Modify...": true when the operator agrees. The
// long warning unless the reference number box holds exactly "0".
bool AskModifyGiftBatch(const std::string& batchRefNo);

// The gift page's boxes that a gift processor's setup file fills, with the
// file's values they take.
struct TGiftSetupBox {
  const char* control;
  std::string MerchantConfigValues::*value;
};
const std::vector<TGiftSetupBox>& GiftSetupBoxes();

// The values of a setup file made for the gift processor ("FENNICK"); for
// another processor the warning naming it, and nothing. A file that cannot be
// read raises the reader's error.
std::optional<MerchantConfigValues> ReadGiftSetupFile(const std::string& path);

}  // namespace quorlen

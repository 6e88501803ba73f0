/*
 * Translates between what the connection, modem and gift pages show and what the settings store.
 * The connection lists are tables read in both directions: CommTypeItem finds the item for stored
 * keys, and StoreCommType writes the keys of a chosen item. The remaining functions fill the modem
 * list, guard the modem program and the batch-number change with prompts, and map a gift setup
 * file's values to boxes.
 */
#include "server/setup/setup_connection.h"

#include <strings.h>

#include "common/system/system_helpers.h"
#include "common/system/windows_integration.h"
#include "server/setup/processor_setup_file.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

constexpr const char* kIP = "IP";
constexpr const char* kModem = "MODEM";
constexpr const char* kCaption = "Quorlen Server Setup";

std::vector<std::string> ItemsOf(const std::vector<TCommTypeChoice>& choices) {
  std::vector<std::string> items;
  for (const TCommTypeChoice& choice : choices) items.emplace_back(choice.item);
  return items;
}

}  // namespace

// Row order matters twice: it is the order of the shown list, and the first row with fitting keys
// is the fallback when the stored IP type matches none.
const std::vector<TCommTypeChoice>& CCCommTypes() {
  static const std::vector<TCommTypeChoice> choices = {
      {"IP/VPN", kIP, kIP, "IPVPN"},
      {"IP/VPN with Modem Backup", kIP, kModem, "IPVPN"},
      {"IP Gateway", kIP, kIP, "IPSSL"},
      {"IP Gateway with Modem Backup", kIP, kModem, "IPSSL"},
      {"Modem", kModem, kModem, nullptr},
  };
  return choices;
}

const std::vector<TCommTypeChoice>& GiftCommTypes() {
  static const std::vector<TCommTypeChoice> choices = {
      {"IP Only", kIP, kIP, nullptr},
      {"IP with Modem Backup", kIP, kModem, nullptr},
      {"Modem Only", kModem, kModem, nullptr},
  };
  return choices;
}

const std::vector<std::string>& CCCommTypeItems() {
  static const std::vector<std::string> items = ItemsOf(CCCommTypes());
  return items;
}

const std::vector<std::string>& GiftCommTypeItems() {
  static const std::vector<std::string> items = ItemsOf(GiftCommTypes());
  return items;
}

const std::vector<std::string>& DialAttemptItems() {
  static const std::vector<std::string> items = {"1", "2", "3", "4", "5"};
  return items;
}

const std::vector<std::string>& ModemSpeedItems() {
  static const std::vector<std::string> items = {"1200", "2400"};
  return items;
}

// For MODEM, IP and "IPSSL" in the credit-card list, backup is true and the wanted secondary is
// MODEM. "IP/VPN with Modem Backup" fits the keys and is remembered, then "IP Gateway with Modem
// Backup" also fits the IP type and is returned. With an unknown IP type the remembered row would
// win. Storing the item again writes the pair as IP, MODEM.
std::string CommTypeItem(const std::vector<TCommTypeChoice>& choices, const std::string& primary,
                         const std::string& secondary, const std::string& ipType) {
  const bool bothIP = primary == kIP && secondary == kIP;
  const bool backup = (primary == kIP && secondary == kModem) || (primary == kModem && secondary == kIP);
  const char* wantedSecondary = bothIP ? kIP : backup ? kModem : nullptr;
  const TCommTypeChoice* found = nullptr;
  for (const TCommTypeChoice& choice : choices) {
    // A null wanted secondary means neither IP pattern fitted, so the first row with a MODEM
    // primary is taken, whatever the keys hold, even when they are empty.
    if (wantedSecondary == nullptr) {
      if (std::string(choice.primary) == kModem) return choice.item;
      continue;
    }
    if (std::string(choice.primary) != kIP || choice.secondary != std::string(wantedSecondary)) continue;
    if (choice.ipType != nullptr && ipType == choice.ipType) return choice.item;
    if (found == nullptr) found = &choice;
  }
  return found != nullptr ? found->item : "";
}

void StoreCommType(const std::vector<TCommTypeChoice>& choices, const std::string& item, std::string& primary,
                   std::string& secondary, std::string* ipType) {
  for (const TCommTypeChoice& choice : choices) {
    if (item != choice.item) continue;
    primary = choice.primary;
    secondary = choice.secondary;
    // Either side may lack an IP type: the caller passes null for a link without one, and the
    // "Modem" row has none, so the earlier IP type survives a switch to modem.
    if (ipType != nullptr && choice.ipType != nullptr) *ipType = choice.ipType;
    return;
  }
}

TSetupChoice ModemChoice(const std::string& line) {
  TSetupChoice choice;
  TapiDeviceList(choice.items);
  for (const std::string& item : choice.items) {
    if (::strcasecmp(item.c_str(), line.c_str()) == 0) {
      // Takes the spelling of the machine's list, not of the stored line, so the text equals one
      // of the items.
      choice.text = item;
      break;
    }
  }
  return choice;
}

void ConfigureModem(const char* program, const std::string& modem, bool unsavedChanges) {
  if (modem.empty() || unsavedChanges) {
    ShowWarning(kModemNotSaved, kCaption);
    return;
  }
  ShowInformation(kModemHardware, kCaption);
  RunAndWait(program);
}

bool AskModifyGiftBatch(const std::string& batchRefNo) {
  // The comparison is on text, so an empty box or "00" gets the long warning.
  return AskYesNo(batchRefNo == "0" ? kGiftBatchShortQuestion : kGiftBatchQuestion, kCaption, TPromptIcon::Warning);
}

// Each row ties a control name to a member pointer, so one loop can fill all the boxes with
// values.*box.value.
const std::vector<TGiftSetupBox>& GiftSetupBoxes() {
  using V = MerchantConfigValues;
  static const std::vector<TGiftSetupBox> boxes = {
      {"txtGiftClientID", &V::ID1},        {"txtGiftStoreNumber", &V::ID2}, {"txtGiftIPClientID", &V::ID3},
      {"txtGiftIPUserName", &V::Option1}, {"txtGiftIPPassword", &V::Option2}, {"txtGiftIPSessionID", &V::Option3},
  };
  return boxes;
}

std::optional<MerchantConfigValues> ReadGiftSetupFile(const std::string& path) {
  return ReadProcessorSetupFile(path, {"FENNICK"}, kFennickSetupFileRefused);
}

}  // namespace quorlen

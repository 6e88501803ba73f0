#pragma once
// The first processor's merchant dialog without its widgets: its lists, how a
// market type code stands in the list, the checks of OK and the vendor setup
// file it reads.
#include <optional>
#include <string>
#include <vector>

#include "common/settings/settings_helpers.h"

namespace quorlen {

// The listed bank ids; any other id can stand in the box's text.
const std::vector<std::string>& BankIDItems();
// "Retail", "Mail Order/Telephone Order", "ECommerce" for "R", "M", "E".
const std::vector<std::string>& MarketTypeItems();
// The item of a code; any other code is "Retail".
int MarketTypeIndex(const std::string& code);
// The code of an item; empty for none.
std::string MarketTypeOfIndex(int index);

inline constexpr const char* kInvalidMerchantID =
    "Invalid Merchant ID.  Select 'Load Setup File...' to load Merchant ID and Bank ID information";
inline constexpr const char* kInvalidBankID =
    "Invalid Bank ID.  Select 'Load Setup File...' to load Merchant ID and Bank ID information";
inline constexpr const char* kInvalidTransactionFolder = "Invalid Transaction Folder";
inline constexpr const char* kInvalidMarketType = "Invalid Market Type";

enum class TMerchantEntryProblem { None, MerchantID, BankID, Folder, MarketType };

// The checks of OK in their order; the first that fails shows its message.
// With IP Only the folder becomes "<IP Only>"; otherwise a folder other than
// "<Default>" must be an existing directory.
TMerchantEntryProblem CheckMerchantEntry(const std::string& merchantId, const std::string& bankId,
                                         std::string& folder, bool ipOnly, int marketType);

// A setup file made for the first processor ("TWL" or "TARNWELL"); for
// another, the warning naming it, and nothing. Reading errors raise.
std::optional<MerchantConfigValues> ReadTarnwellSetupFile(const std::string& path);

}  // namespace quorlen

/*
 * Holds the merchant dialog's fixed lists, the conversion between a market type code and its list
 * position, and the check run on OK. Code and caption are tied by position alone, so kMarketCodes
 * and MarketTypeItems() must keep the same order and length.
 */
#include "server/setup/twl_merchant_entry.h"

#include <array>

#include "platform/prompt.h"
#include "server/setup/processor_setup_file.h"
#include "server/setup/setup_account_lists.h"

namespace quorlen {

namespace {

constexpr std::array<const char*, 3> kMarketCodes = {"R", "M", "E"};

}  // namespace

const std::vector<std::string>& BankIDItems() {
  static const std::vector<std::string> items = {"025600", "095000", "213500"};
  return items;
}

const std::vector<std::string>& MarketTypeItems() {
  static const std::vector<std::string> items = {"Retail", "Mail Order/Telephone Order", "ECommerce"};
  return items;
}

// The index serves directly as the combo box's current item, so an unknown code gives 0 and never
// -1.
int MarketTypeIndex(const std::string& code) {
  for (size_t i = 0; i < kMarketCodes.size(); ++i) {
    if (code == kMarketCodes[i]) return static_cast<int>(i);
  }
  return 0;
}

std::string MarketTypeOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(kMarketCodes.size()) ? kMarketCodes[static_cast<size_t>(index)] : "";
}

TMerchantEntryProblem CheckMerchantEntry(const std::string& merchantId, const std::string& bankId,
                                         std::string& folder, bool ipOnly, int marketType) {
  // Pairs the message with the result, so a refusal is shown exactly once before the caller gets
  // the problem.
  const auto refuse = [](const char* message, TMerchantEntryProblem problem) {
    ShowWarning(message, TAccountListSetup::kCaption);
    return problem;
  };
  if (merchantId.empty()) return refuse(kInvalidMerchantID, TMerchantEntryProblem::MerchantID);
  if (bankId.empty()) return refuse(kInvalidBankID, TMerchantEntryProblem::BankID);
  if (!EntryFolderAccepted(folder, ipOnly)) return refuse(kInvalidTransactionFolder, TMerchantEntryProblem::Folder);
  // An index of -1 (nothing selected) or 3 has no code, and the empty string is what refuses it
  // here.
  if (MarketTypeOfIndex(marketType).empty()) return refuse(kInvalidMarketType, TMerchantEntryProblem::MarketType);
  return TMerchantEntryProblem::None;
}

std::optional<MerchantConfigValues> ReadTarnwellSetupFile(const std::string& path) {
  return ReadProcessorSetupFile(path, {"TWL", "TARNWELL"}, kTarnwellSetupFileRefused);
}

}  // namespace quorlen

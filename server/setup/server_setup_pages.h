#pragma once
// The pages of the server setup dialog and the categories of its category bar:
// which pages a category shows depends on the credit-card processor (0 the
// first processor, 1 EFSNet), and the gift-card category is folded into the
// credit-card one while EFSNet is also the gift-card processor.
#include <string>
#include <vector>

namespace quorlen {

// In the order of the page control's tabs.
enum class TSetupPage {
  Server,
  Logging,
  Security,
  Report,
  CCTransactions,
  CCConnection,
  CCMerchant,
  ConcordTransactions,
  ConcordConnection,
  CCSettlement,
  CCScanning,
  GFTransactions,
  GFSettlement,
  GFConnection,
};

struct TSetupPageInfo {
  TSetupPage page;
  const char* name;
  const char* caption;
};

// Every page, in the order of TSetupPage.
const std::vector<TSetupPageInfo>& SetupPages();
const TSetupPageInfo& SetupPageInfo(TSetupPage page);

// The captions of the category bar's items.
std::vector<std::string> SetupCategories(unsigned char giftProcessor);
// The pages category `item` shows, the one to make active first; none for an
// item that does not exist.
std::vector<TSetupPage> CategoryPages(int item, unsigned char creditProcessor);

}  // namespace quorlen

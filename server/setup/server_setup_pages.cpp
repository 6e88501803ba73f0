/*
 * Keeps the fixed tables behind the dialog's category bar and answers lookups on them. A bar index
 * goes to CategoryPages, which picks one of two page lists by credit processor, and SetupPageInfo
 * turns a page into its control name and caption. The tables are function-local statics, built on
 * first use, so the references handed out stay valid.
 */
#include "server/setup/server_setup_pages.h"

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

namespace {

using P = TSetupPage;

// General Options and Gift Cards hold the same pages in both lists; just the credit-card category
// differs by processor.
struct TCategory {
  const char* caption;
  std::vector<TSetupPage> firstProcessorPages;
  std::vector<TSetupPage> efsnetPages;
};

const std::vector<TCategory>& Categories() {
  static const std::vector<TCategory> categories = {
      {"General Options", {P::Server, P::Logging, P::Security, P::Report}, {P::Server, P::Logging, P::Security, P::Report}},
      {"Credit Cards",
       {P::CCTransactions, P::CCConnection, P::CCMerchant, P::CCSettlement, P::CCScanning},
       {P::ConcordTransactions, P::ConcordConnection, P::CCSettlement, P::CCScanning}},
      {"Gift Cards", {P::GFTransactions, P::GFSettlement, P::GFConnection}, {P::GFTransactions, P::GFSettlement, P::GFConnection}},
  };
  return categories;
}

}  // namespace

const std::vector<TSetupPageInfo>& SetupPages() {
  static const std::vector<TSetupPageInfo> pages = {
      {P::Server, "tabServer", "Server"},
      {P::Logging, "tabLogging", "Logging"},
      {P::Security, "tabSecurity", "Security"},
      {P::Report, "tabReport", "Scheduled Reporting"},
      {P::CCTransactions, "tabCCTransactions", "Transactions"},
      {P::CCConnection, "tabCCConnection", "Connection"},
      {P::CCMerchant, "tabCCMerchant", "Merchant"},
      {P::ConcordTransactions, "tabConcordTransactions", "Transactions"},
      {P::ConcordConnection, "tabConcordConnection", "Connection"},
      {P::CCSettlement, "tabCCSettlement", "Settlement"},
      {P::CCScanning, "tabCCScanning", "Scanning"},
      {P::GFTransactions, "tabGFTransactions", "Transactions"},
      {P::GFSettlement, "tabGFSettlement", "Batch Closeout"},
      {P::GFConnection, "tabGFConnection", "Connection"},
  };
  return pages;
}

// The enum value is the row number, so a new page needs its row at the same place in both:
// CCSettlement is 9 and finds the tenth row.
const TSetupPageInfo& SetupPageInfo(TSetupPage page) { return SetupPages()[static_cast<size_t>(page)]; }

std::vector<std::string> SetupCategories(unsigned char giftProcessor) {
  // The folded bar has two items instead of three, but 0 and 1 still match Categories(), so an
  // item index can go to CategoryPages unchanged.
  if (giftProcessor == kEFSNetProcessor) return {Categories()[0].caption, "CC/Gift Cards"};
  std::vector<std::string> captions;
  for (const TCategory& category : Categories()) captions.emplace_back(category.caption);
  return captions;
}

std::vector<TSetupPage> CategoryPages(int item, unsigned char creditProcessor) {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
  if (item < 0 || item >= static_cast<int>(Categories().size())) return {};
  const TCategory& category = Categories()[static_cast<size_t>(item)];
  return creditProcessor == kEFSNetProcessor ? category.efsnetPages : category.firstProcessorPages;
}

}  // namespace quorlen

/*
 * Fills a factory with one maker per processor link. Each maker builds a new concrete link object,
 * owned by whoever calls it, so no link is constructed while the factory is being put together.
 */
#include "server/processors/server_processor_links.h"

#include <memory>

#include "server/processors/efsnet/concord_store.h"
#include "server/processors/first/twl_transactions.h"
#include "server/processors/gift/fz_transaction.h"
#include "server/processors/gift/fz_web_transaction.h"

namespace quorlen {

TProcessorLinkFactory ServerProcessorLinks() {
  TProcessorLinkFactory links;
  links.MakeTWLTransactions = [] { return std::make_unique<TTWLRetailTransactions>(); };
  links.MakeFZTransaction = [] { return std::make_unique<TFZStoreValueTransactions>(); };
  links.MakeFZWebTransaction = [] { return std::make_unique<TFZWebQueryTransactions>(); };
  links.MakeConcordTransactions = [] { return std::make_unique<TConcordStore>(); };
  return links;
}

}  // namespace quorlen

#include "server/processors/server_processor_links.h"

#include <memory>

#include "server/processors/concord_store.h"

namespace quorlen {

TProcessorLinkFactory ServerProcessorLinks() {
  TProcessorLinkFactory links;
  links.MakeConcordTransactions = [] { return std::make_unique<TConcordStore>(); };
  return links;
}

}  // namespace quorlen

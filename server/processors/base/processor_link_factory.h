#pragma once
// Where the processing objects and the connection manager get their processor
// links from. The server's build starts with links that decline every
// transaction (unavailable_links.h); a program that has the real links, and a
// test with recording links, installs its own makers.
#include <atomic>
#include <functional>
#include <memory>

#include "common/settings/concord_ini.h"
#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/base/twl_transactions.h"

namespace quorlen {

struct TProcessorLinkFactory {
  std::function<std::unique_ptr<TTWLTransactions>()> MakeTWLTransactions;
  std::function<std::unique_ptr<TFZTransaction>()> MakeFZTransaction;
  std::function<std::unique_ptr<TFZWebTransaction>()> MakeFZWebTransaction;
  std::function<std::unique_ptr<TConcordTransactions>()> MakeConcordTransactions;
};

// The makers in force. A maker left empty in SetProcessorLinkFactory makes
// the unavailable link.
const TProcessorLinkFactory& ProcessorLinkFactory();
// Installs makers and gives back the ones they replace. Main thread only,
// while no processing object or connection manager exists.
TProcessorLinkFactory SetProcessorLinkFactory(TProcessorLinkFactory factory);

// The link of the store `index` of "Concord.ini", its identity set.
std::unique_ptr<TConcordTransactions> MakeConcordStore(const TConcordINI& settings, int index);
// Each EFSNet store sends the reversals due to its rows of unknown outcome,
// one try each; false when a try met no host.
bool ReverseDueConcordCalls(const std::atomic<bool>* stopping);

}  // namespace quorlen

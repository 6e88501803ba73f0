/*
 * Keeps one process-wide set of link makers and builds Concord stores from it. A set passes
 * through WithUnavailableDefaults before it is stored, so callers invoke a maker without testing
 * it for empty. MakeConcordStore reads the set at each call, so a newly installed maker serves
 * only links made after it.
 */
#include "server/processors/base/processor_link_factory.h"

#include <utility>

#include "platform/ascii_text.h"
#include "server/processors/base/unavailable_links.h"

namespace quorlen {

namespace {

TProcessorLinkFactory WithUnavailableDefaults(TProcessorLinkFactory factory) {
  if (!factory.MakeTWLTransactions) {
    factory.MakeTWLTransactions = [] { return std::make_unique<TUnavailableTWLTransactions>(); };
  }
  if (!factory.MakeFZTransaction) {
    factory.MakeFZTransaction = [] { return std::make_unique<TUnavailableFZTransaction>(); };
  }
  if (!factory.MakeFZWebTransaction) {
    factory.MakeFZWebTransaction = [] { return std::make_unique<TUnavailableFZWebTransaction>(); };
  }
  if (!factory.MakeConcordTransactions) {
    factory.MakeConcordTransactions = [] {
      return std::make_unique<TUnavailableConcordTransactions>();
    };
  }
  return factory;
}

TProcessorLinkFactory& Current() {
  static TProcessorLinkFactory factory = WithUnavailableDefaults({});
  return factory;
}

}  // namespace

const TProcessorLinkFactory& ProcessorLinkFactory() { return Current(); }

TProcessorLinkFactory SetProcessorLinkFactory(TProcessorLinkFactory factory) {
  // The set handed back was itself filled when it was stored, so installing it again restores the
  // earlier state.
  return std::exchange(Current(), WithUnavailableDefaults(std::move(factory)));
}

std::unique_ptr<TConcordTransactions> MakeConcordStore(const TConcordINI& settings, int index) {
  std::unique_ptr<TConcordTransactions> store = ProcessorLinkFactory().MakeConcordTransactions();
  store->StoreID = settings.GetStoreID(index);
  store->StoreKey = settings.GetStoreKey(index);
  store->TransactionFolder = UpperCase(settings.GetTransactionFolder(index));
  return store;
}

bool ReverseDueConcordCalls(const std::atomic<bool>* stopping) {
  const TConcordINI settings;
  bool reached = true;
  // The call stands left of && so that a store that met no host does not keep later stores from
  // their try. With no stores the result is true.
  for (int i = 0; i < settings.StoreCount; ++i) reached = MakeConcordStore(settings, i)->ReverseDueCalls(stopping) && reached;
  return reached;
}

}  // namespace quorlen

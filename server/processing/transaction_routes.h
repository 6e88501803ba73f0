#pragma once
// The dispatch tables of request processing: for each type code, the handler's
// name (used in its error trace), what offline mode answers, and per processor
// either the link call with its arguments or the text that refuses the type.
// One routine in TMonitorTransProcess walks them.
#include <span>

#include "server/core/qv_tran.h"
#include "server/processors/base/concord_transactions.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/fz_web_transaction.h"
#include "server/processors/base/twl_transactions.h"

namespace quorlen {

// What a route may reach. The references are the processing object's; an
// empty one raises when a route needs it.
struct TRouteLinks {
  TTWLTransactions& twl;
  TFZTransaction& fz;
  TFZWebTransaction& fzWeb;
  TConcordTransactions* store;
  const IRetailRef& retail;
  const IStoreValueRef& storeValue;
};

using TRouteCall = void (*)(TRouteLinks& links, TQVTran& tran);

// A call, a refusal, or neither (nothing is done for that processor).
struct TRouteCell {
  TRouteCall call = nullptr;
  const char* refusal = nullptr;
};

enum class TOfflineAnswer { None, Approve, Decline };

// Types of the credit-card processor: the first processor (selector 0) or the
// request's EFSNet store (selector 1).
struct TCardRoute {
  int code;
  const char* handler;
  TOfflineAnswer offline;
  TRouteCell firstProcessor;
  TRouteCell efsnet;
};

// Gift-card types: Fennick over its modem link or its web interface (by the
// primary connection type of the gift settings), or EFSNet (gift selector 1).
// Offline mode declines every one of them.
struct TGiftRoute {
  int code;
  const char* handler;
  TRouteCell modem;
  TRouteCell web;
  TRouteCell efsnet;
};

std::span<const TCardRoute> CardRoutes();
std::span<const TGiftRoute> GiftRoutes();
const TCardRoute* FindCardRoute(int code);
const TGiftRoute* FindGiftRoute(int code);

// The references a route needs; each raises EQuorlenError when it is missing.
IRetailRef RequireRetail(const TRouteLinks& links);
IStoreValueRef RequireStoreValue(const TRouteLinks& links);
TConcordTransactions& RequireStore(const TRouteLinks& links);

}  // namespace quorlen

#include "server/processors/base/link_restart.h"

#include <exception>
#include <utility>

#include "common/com/outcome_words.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

thread_local TLinkRestarter restarter;
// Per link, the line its program holds (lost_link_calls.h hands it over).
thread_local std::string heldLine[2];

// `what` says what became of the request: answered not sent (an error).
void TraceUnsent(TLinkServer link, const std::string& method, const char* what) {
  TransactLog(true, 0, "ERROR: " + method + "- the link program (" + LinkServerName(link) +
                           ") had ended; the request was not sent: " + what);
}

// The program's end and its start again are traced once, where it is
// started again; each request of the pass that met the ended program says
// only where it went, so that a pass of many reads as one end.
void TraceSentToRestarted(TLinkServer link, const std::string& method) {
  TransactLog(false, 0, method + "- the request had not reached the link program (" + LinkServerName(link) +
                            "): " + kSentToRestartedText);
}

// Hands the new program the line the ended one held; false when it cannot
// take it (the call must not go without it).
template <typename General>
bool HandLine(General& general, TLinkServer link, const std::string& method) {
  try {
    if (!Failed(general.SetRequestLine(heldLine[LinkServerIndex(link)]))) return true;
  } catch (const std::exception& e) {
    TransactLog(false, 0, std::string("SetRequestLine- ") + e.what());
  }
  TraceUnsent(link, method, "the link program started again did not take its request line; answered not sent");
  return false;
}

template <typename Objects, typename Object>
bool Restart(TLinkServer link, const std::function<void(Objects&)>& start, std::shared_ptr<Object> Objects::*object,
             std::shared_ptr<Object>& target, const std::string& method) {
  Objects objects;
  if (start) {
    try {
      start(objects);
    } catch (const std::exception& e) {
      TransactLog(true, 0, "ERROR: " + method + "- " + e.what());
      objects = {};
    }
  }
  if (!(objects.*object) || !objects.general) {
    TraceUnsent(link, method, start ? "the link program could not be started again; answered not sent"
                                    : "answered not sent");
    return false;
  }
  if (!HandLine(*objects.general, link, method)) return false;
  TraceSentToRestarted(link, method);
  target = objects.*object;
  return true;
}

}  // namespace

TLinkRestarter SetLinkRestarter(TLinkRestarter replacement) { return std::exchange(restarter, std::move(replacement)); }

bool NeverReachedLink(HRESULT result, bool delivered) {
  return result == local_server_error::Disconnected && !delivered;
}

void NoteLineHanded(TLinkServer link, const std::string& identity) { heldLine[LinkServerIndex(link)] = identity; }

void NoteCallDelivered(TLinkServer link) { heldLine[LinkServerIndex(link)].clear(); }

bool RestartForUnsentCall(std::shared_ptr<IRetail>& retail, const std::string& method) {
  return Restart(TLinkServer::KdrCom, restarter.KdrCom, &TKdrComObjects::retail, retail, method);
}

bool RestartForUnsentCall(std::shared_ptr<IStoreValue>& storeValue, const std::string& method) {
  return Restart(TLinkServer::FennickCom, restarter.FennickCom, &TFennickComObjects::storeValue, storeValue, method);
}

std::string LinkEndedBeforeCallDescription() { return WithNotSent(kLinkEndedBeforeCallText); }

std::string LinkEndedBeforeSendingDescription() { return WithNotSent(kLinkEndedBeforeSendingText); }

}  // namespace quorlen

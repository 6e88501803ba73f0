#pragma once
// A call whose request never reached its link program (KdrCom, FennickCom):
// the program had ended before it (the connection found dead, or a send that
// did not complete). Nothing went to a host, so sending it now sends it once:
// the program is started again, handed the request line the ended one held,
// and the call goes once more on the new objects. Where no program can be
// started (or handed the line) the call is answered not sent. Only a call the
// ended program had received is of unknown outcome.
//
// The connection manager installs how a link program is started again (what
// the ended one left recovered first), for the thread of the request loop;
// on any other thread (the reversals' runner) nothing is started and such a
// call is not sent.
#include <functional>
#include <memory>
#include <string>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"
#include "common/store/link_row_writers.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

// A link program's objects as the connection manager holds them: empty where
// it could not be started.
struct TKdrComObjects {
  std::shared_ptr<IRetail> retail;
  std::shared_ptr<kdrcom::IGeneral> general;
};
struct TFennickComObjects {
  std::shared_ptr<IStoreValue> storeValue;
  std::shared_ptr<fennickcom::IGeneral> general;
};

// Each gives the link program's objects after starting it again where it has
// ended, or leaves them empty.
struct TLinkRestarter {
  std::function<void(TKdrComObjects&)> KdrCom;
  std::function<void(TFennickComObjects&)> FennickCom;
};

// Installs the restarter for the calling thread (empty: none), and gives
// back the one it replaces.
TLinkRestarter SetLinkRestarter(TLinkRestarter restarter);

// Whether a failed call never reached its link program: the program had
// ended (`result` its lost connection) and the request was not delivered.
bool NeverReachedLink(HRESULT result, bool delivered);

// The request line held by the link program, as the server handed it (an
// identity, lost_link_calls.h) and no call delivered since: what the program
// started again is handed before the call goes to it. A call delivered to the
// program may have taken it.
void NoteLineHanded(TLinkServer link, const std::string& identity);
void NoteCallDelivered(TLinkServer link);

// Starts the ended link program again for a call that never reached it and
// hands it the line the ended one held; `retail` (or `storeValue`) is then
// the new object. False (the call is not to be made, and is not sent) when no
// program could be started or handed the line. Both trace which.
bool RestartForUnsentCall(std::shared_ptr<IRetail>& retail, const std::string& method);
bool RestartForUnsentCall(std::shared_ptr<IStoreValue>& storeValue, const std::string& method);

// The trace's words of a request that met its link program ended and went to
// the program started again (the end and the start again are traced once,
// by what started it).
inline constexpr const char* kSentToRestartedText = "sent to the program started again";

// How the answer of a call that never reached its link program names it, the
// note of a request not sent after it.
inline constexpr const char* kLinkEndedBeforeCallText = "The link program had ended before the call reached it";
// That answer's description: the text with the note "not sent".
std::string LinkEndedBeforeCallDescription();

// How the answer of a call its link program had taken but ended before
// sending names it (its journal entry still says the request never went):
// nothing reached the host, so it is not sent and never reversed.
inline constexpr const char* kLinkEndedBeforeSendingText =
    "The link program ended before the request went to the processor";
std::string LinkEndedBeforeSendingDescription();

}  // namespace quorlen

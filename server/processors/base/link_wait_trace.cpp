#include "server/processors/base/link_wait_trace.h"

#include <chrono>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/store/link_wait_note.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(500);

// Only the request loop's thread looks: what each link's note said last.
std::string said[2];
std::chrono::steady_clock::time_point nextLook{};

}  // namespace

void TraceKeyWaits() {
  (void)SetKeyWaitNotice([](const std::string& text) {
    TransactLog(false, 0, text.empty() ? std::string("Key service- the wait for the card-data key has ended")
                                       : "Key service- " + text);
  });
}

void TraceLinkWaitNotes() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook) return;
  nextLook = now + kLookInterval;
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    std::string& last = said[LinkServerIndex(link)];
    const std::string note = ReadLinkWaitNote(link);
    if (note == last) continue;
    if (!note.empty()) {
      TransactLog(false, 0, std::string(LinkServerName(link)) + "- " + note);
    } else {
      TransactLog(false, 0, std::string(LinkServerName(link)) + "- its wait has ended");
    }
    last = note;
  }
}

}  // namespace quorlen

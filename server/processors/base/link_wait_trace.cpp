#include "server/processors/base/link_wait_trace.h"

#include <strings.h>

#include <chrono>
#include <optional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/store/link_row_writers.h"
#include "common/store/link_wait_note.h"
#include "platform/local_server/server_connection.h"
#include "platform/log_batch.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(500);

// Only the request loop's thread looks: what each link's note said last.
std::string said[2];
std::chrono::steady_clock::time_point nextLook{};

// A call's wait is first said after this, and again each time this much more has passed.
constexpr auto kCallWaitSaid = std::chrono::seconds(5);
// The call last said of (by the moment it went), and how often: each
// thread that calls says of its own calls.
thread_local std::chrono::steady_clock::time_point saidCall{};
thread_local long long saidTimes = 0;

}  // namespace

std::string LinkCallWaitText(const std::string& server, long long seconds) {
  std::string name = server;
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    if (::strcasecmp(server.c_str(), LinkServerName(link)) == 0) name = LinkServerName(link);
  }
  return "waiting for " + name + ": " + std::to_string(seconds) + " s";
}

void TraceLinkCallWait() {
  const std::optional<TCallAwaited> call = CallAwaited();
  if (!call) return;
  if (call->since != saidCall) {
    saidCall = call->since;
    saidTimes = 0;
  }
  const auto waited = std::chrono::steady_clock::now() - call->since;
  if (waited < (saidTimes + 1) * kCallWaitSaid) return;
  saidTimes = waited / kCallWaitSaid;
  // In the log file now, not with the call's own lines after it.
  const TLogLinesAtOnce atOnce;
  TransactLog(false, 0,
              LinkCallWaitText(call->server, std::chrono::duration_cast<std::chrono::seconds>(waited).count()));
}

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

/*
 * Carries one request from arrival to its end, settling which thread answers an IP request and
 * when its connection may stop waiting. TakeTurn and GiveUp compete for one atomic state, while
 * SendReply and EndTurn set done_ and wake the peer. The peer pointer is shared between threads,
 * so after construction it is touched only under peerLock_.
 */
#include "server/intake/request.h"

#include <cctype>
#include <utility>

#include "common/system/system_helpers.h"
#include "common/base/text_helpers.h"
#include "platform/system_root.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

constexpr char kEOT = '\x04';

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// An optional sign followed by decimal digits, nothing else.
bool IsIntegerText(const std::string& text) {
  int32_t ignored = 0;
  return TryTextToInt(text, ignored);
}

}  // namespace

TRequest::TRequest(int kind, std::string fileName, std::string clientAddress,
                   std::string requestText, std::shared_ptr<TRequestConnection> peer)
    : requestText_(std::move(requestText)),
      fileName_(std::move(fileName)),
      clientAddress_(std::move(clientAddress)),
      peer_(std::move(peer)),
      arrived_(Now()),
      kind_(kind) {
  // The parameters have been moved from by now, so only the members may be read here.
  if (kind_ == kFileRequest) {
    requestText_.clear();
    clientAddress_.clear();
    peer_.reset();
  } else if (kind_ == kIPRequest) {
    fileName_ = TempFileNameFor(requestText_);
  }
}

bool TRequest::SendReply(const std::string& answer) {
  bool result = true;
  std::lock_guard<std::mutex> lock(peerLock_);
  if (kind_ == kIPRequest && peer_ != nullptr) {
    try {
      if (peer_->Connected()) {
        peer_->Write(answer + kEOT);
        delivered_.store(true, std::memory_order_release);
      }
    } catch (...) {
      result = false;
    }
  }
  // The connection thread disconnects as soon as it sees done, so done comes
  // only after the write has finished or failed.
  done_.store(true, std::memory_order_release);
  // Still under the lock, so ReleasePeer cannot drop the peer between the write and this wake-up.
  if (kind_ == kIPRequest && peer_ != nullptr) peer_->Answered();
  return result;
}

bool TRequest::ClientConnected() {
  if (kind_ != kIPRequest) return true;
  std::lock_guard<std::mutex> lock(peerLock_);
  return peer_ != nullptr && peer_->Connected();
}

bool TRequest::TakeTurn() {
  if (kind_ != kIPRequest) return true;
  int open = kOpen;
  // A failed exchange stores the current state in open, so a repeated call after kTaken is still
  // true, but one after kGivenUp is false.
  return turn_.compare_exchange_strong(open, kTaken) || open == kTaken;
}

bool TRequest::GiveUp() {
  int open = kOpen;
  return turn_.compare_exchange_strong(open, kGivenUp);
}

void TRequest::EndTurn() {
  // After SendReply done_ is already true, so the peer is not woken twice.
  if (done_.exchange(true, std::memory_order_acq_rel)) return;
  std::lock_guard<std::mutex> lock(peerLock_);
  if (peer_ != nullptr) peer_->Answered();
}

void TRequest::ReleasePeer() {
  std::lock_guard<std::mutex> lock(peerLock_);
  peer_.reset();
}

std::string TRequest::TempFileNameFor(const std::string& text) {
  std::string name = "qviptemp.REQ";
  // A 256-character text with " 7" at offset 60 is a fixed record; with "A7" there it goes on to
  // the prefix tests.
  if (text.size() == 256 && IsIntegerText(TrimBlanks(text.substr(60, 2)))) {
    name = "qviptemp.INP";
  } else {
    const std::string upper = UpperCase(text);
    // rfind from position 0 matches only at the very start, so a leading blank leaves the name
    // ".REQ".
    if (upper.rfind("<?XML VERSION", 0) == 0 || upper.rfind("<QVTRANSACTION>", 0) == 0) {
      name = "qviptemp.QVR";
    }
  }
  return JoinPath(InstallDir(), name);
}

}  // namespace quorlen

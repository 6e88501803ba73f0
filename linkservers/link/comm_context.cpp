#include "linkservers/link/comm_context.h"

#include "linkservers/link/modem.h"
#include "linkservers/link/winsock_qv.h"

namespace quorlen {

CCommContext::CCommContext(const TLinkWindows& windows, const TLinkDialect& dialect, ILinkControl* control)
    : windows_(windows), dialect_(dialect), control_(control), log_(dialect) {
  SelectState();
}

// The modem line goes with the context; its own close gives the device back.
// The IP link object goes too, leaving the library's connection to the next
// connect, which replaces it.
CCommContext::~CCommContext() = default;

void CCommContext::SelectState() {
  if (Settings().UseIp) {
    state_ = &ip_;
    return;
  }
  // An IP line left open would never be closed once the modem serves the host.
  if (state_ == &ip_ && ipLink_ != nullptr) Close();
  state_ = &open_;
}

int CCommContext::Open(std::chrono::milliseconds budget) {
  return state_->Open(*this, budget);
}

int CCommContext::Transact(std::string_view request, std::span<char, kReceiveBufferSize> receive) {
  status_ = kOpenAndUsed;
  frameCame_.reset();
  return state_->Transact(*this, request, receive);
}

int CCommContext::Receive(std::span<char, kReceiveBufferSize> receive) {
  frameCame_.reset();
  return state_->Receive(*this, receive);
}

int CCommClass::Receive(CCommContext&, std::span<char, kReceiveBufferSize> receive) {
  receive[0] = '\0';
  return -1;
}

int CCommContext::Close() {
  state_->Close(*this);
  status_ = kClosed;
  // A new line carries nothing of the requests of this one.
  before_.clear();
  return 0;
}

void CCommContext::SetExchangeLog(const TExchangeLog* texts) {
  if (texts == nullptr && texts_ != nullptr) before_ = texts_->Summary;
  texts_ = texts;
}

void CCommContext::ReportUnclaimed(std::string_view frame) {
  if (texts_ == nullptr || !texts_->Unclaimed) return;
  try {
    texts_->Unclaimed(frame, before_);
  } catch (...) {
    // A report that cannot be made leaves the frame in the traffic log; the
    // exchange goes on.
  }
}

void TExchangeLog::ReportLate(std::string_view frame, std::chrono::steady_clock::time_point came) const {
  try {
    if (Late) {
      Late(frame, came);
    } else if (Unclaimed) {
      Unclaimed(frame, Summary);
    }
  } catch (...) {
    // The traffic log keeps the frame; the link goes on.
  }
}

void CCommContext::LogSent(std::string_view message) {
  log_.Sent(texts_ != nullptr && texts_->Sent ? *texts_->Sent : dialect_.SentText(message));
}

void CCommContext::LogReceived(std::string_view data) {
  log_.Received(texts_ != nullptr && texts_->Answer ? texts_->Answer(data) : dialect_.ReceivedText(data));
}

bool CCommContext::IsLineOpen() {
  if (state_->IsLineOpen(*this)) return true;
  state_->Close(*this);
  return false;
}

}  // namespace quorlen

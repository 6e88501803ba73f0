/*
 * Forwards each line operation to one of two member states, picked at construction from the
 * configured connection type.
 */
#include "KDRCom/link/comm_context.h"

#include "KDRCom/link/modem.h"
#include "KDRCom/storage/settings_file.h"

namespace quorlen {

CCommContext::CCommContext(const TLinkWindows& windows, ILinkControl* control)
    : windows_(windows), control_(control) {
  SelectState();
}

// The modem line goes with the context; its own close gives the device back.
CCommContext::~CCommContext() = default;

void CCommContext::SelectState() {
  if (CIniFile().GetCommTypePrimary() == "IP") {
    state_ = &ip_;
  } else {
    state_ = &open_;
  }
}

int CCommContext::Open(std::chrono::milliseconds budget) { return state_->Open(*this, budget); }

int CCommContext::Transact(std::string_view request, std::span<char, kReceiveBufferSize> receive) {
  status_ = kOpenAndUsed;
  return state_->Transact(*this, request, receive);
}

// Answers 0 even where the state's close reports otherwise, as the IP state's -1.
int CCommContext::Close() {
  state_->Close(*this);
  status_ = kClosed;
  return 0;
}

// A line found down is closed at once, but status_ stays as it was.
bool CCommContext::IsLineOpen() {
  if (state_->IsLineOpen(*this)) return true;
  state_->Close(*this);
  return false;
}

}  // namespace quorlen

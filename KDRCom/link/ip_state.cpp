#include "KDRCom/link/ip_state.h"

namespace quorlen {

namespace {
// What a send answers without a connected link object.
constexpr int kNotConnected = -20;
// What a close answers without a link object.
constexpr int kNoLinkObject = -1;
}  // namespace

int IPStateTransact::Open(CCommContext&, std::chrono::milliseconds) { return link_status::kNoIpLink; }

int IPStateTransact::Transact(CCommContext&, std::string_view, std::span<char, kReceiveBufferSize>) {
  return kNotConnected;
}

int IPStateTransact::Close(CCommContext&) { return kNoLinkObject; }

bool IPStateTransact::IsLineOpen(CCommContext&) { return false; }

}  // namespace quorlen

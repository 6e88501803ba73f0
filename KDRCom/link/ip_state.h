#pragma once
// The line state of the IP connection types. Until the IP link library is
// part of this program there is no link object, so an open answers the
// status of a missing link object and nothing is ever sent.
#include "KDRCom/link/comm_state.h"

namespace quorlen {

class IPStateClass : public CCommClass {};

class IPStateTransact final : public IPStateClass {
 public:
  int Open(CCommContext& context, std::chrono::milliseconds budget) override;
  int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) override;
  int Close(CCommContext& context) override;
  bool IsLineOpen(CCommContext& context) override;
  const char* GetStateName() const override { return "IPStateTransact"; }
};

}  // namespace quorlen

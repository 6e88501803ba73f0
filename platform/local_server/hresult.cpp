/*
 * Turns result codes into text: a table search for the layer's own codes and a hexadecimal form
 * for any code.
 */
#include "platform/local_server/hresult.h"

#include <cstdio>

namespace quorlen {

namespace {

struct TErrorText {
  HRESULT hr;
  const char* text;
};

constexpr TErrorText kErrorTexts[] = {
    {local_server_error::ClassNotRegistered, "Class not registered"},
    {local_server_error::ClassNotAvailable, "Class not available from its server"},
    {local_server_error::ServerExecFailure, "Server execution failed"},
    {local_server_error::Disconnected, local_server_error::kDisconnectedText},
    {local_server_error::AccessDenied, "Access is denied"},
    {local_server_error::MemberNotFound, "Member not found"},
    {local_server_error::InvalidArgument, "Invalid argument"},
    {local_server_error::Unexpected, "Unexpected failure"},
    {local_server_error::CreateGivenUp, "The server's answer to the create was not waited for any longer"},
};

}  // namespace

std::string LocalServerErrorText(HRESULT hr) {
  for (const TErrorText& entry : kErrorTexts) {
    if (entry.hr == hr) return entry.text;
  }
  // A code outside the table, S_OK included, gives an empty text.
  return {};
}

std::string FormatHResult(HRESULT hr) {
  char buffer[16];
  // The cast prints the bit pattern, not a signed number: -2147221164 becomes 0x80040154. Ten
  // characters and the final zero fit in the 16 bytes.
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

}  // namespace quorlen

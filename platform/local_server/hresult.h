#pragma once
// Result codes of calls into local servers. The servers' own methods report
// their failures as HRESULTs with an error text, and callers trace both, so the
// layer keeps the same 32-bit codes and adds its own for the failures of the
// transport itself (no registration, a server that does not start, a lost
// connection, a refused peer).
#include <cstdint>
#include <string>

namespace quorlen {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

// Failures of the layer itself, valued as the platform's callers know them.
namespace local_server_error {
inline constexpr HRESULT ClassNotRegistered = MakeHResult(0x80040154);
inline constexpr HRESULT ClassNotAvailable = MakeHResult(0x80040111);
inline constexpr HRESULT ServerExecFailure = MakeHResult(0x80080005);
inline constexpr HRESULT Disconnected = MakeHResult(0x80010108);
inline constexpr HRESULT AccessDenied = MakeHResult(0x80070005);
inline constexpr HRESULT MemberNotFound = MakeHResult(0x80020003);
inline constexpr HRESULT InvalidArgument = MakeHResult(0x80070057);
inline constexpr HRESULT Unexpected = MakeHResult(0x8000FFFF);
// The caller gave up waiting for the server's answer to a create.
inline constexpr HRESULT CreateGivenUp = MakeHResult(0x80010002);
// The text of Disconnected. The local servers of this system are its link
// programs, and a call is what they end in the middle of: the words are the
// ones every person reads of it, the audit's too.
inline constexpr const char* kDisconnectedText = "The link program ended in the middle of the call";
}  // namespace local_server_error

// The text of one of the layer's own codes; empty for any other code.
std::string LocalServerErrorText(HRESULT hr);

// "0x80040030" for error traces.
std::string FormatHResult(HRESULT hr);

}  // namespace quorlen

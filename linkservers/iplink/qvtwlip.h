#pragma once
// libQVTWLIP.so, the first processor's IP link library: KdrCom hands it each
// host message and takes the host's answer back. The library finds the host
// itself, from "DezOri.INI" in the server's folder; the caller passes no
// address. Only these ten functions are exported, with C linkage.
//
// Results:
//   connect     0 up; 28 refused, unreachable or not up in time; 32 TLS
//               handshake, certificate or other socket failure; 35 missing
//               or invalid settings
//   send        0 sent; -33 not sent (no connection, or it failed)
//   receive     0 with the count of bytes received; -29 nothing in time;
//               -30 the connection dropped; -31 a message longer than the
//               capacity (read and thrown away)
// A receive that times out gives the connection up as well, so that a late
// answer is never read as the answer to the next request.
#include <cstdint>

extern "C" {
std::int32_t TWLWinsock_Connect();
std::int32_t TWLWinsock_Disconnect();
std::int32_t TWLWinsock_SendData(const char* bytes, std::int32_t length);
std::int32_t TWLWinsock_RcvData(char* buffer, std::int32_t capacity, std::int32_t* received);
// Writes nothing: the caller's traffic log is the one log of the link.
std::int32_t TWLWinsock_LogMsg(const char* text);
// Notices a connection that the host closed; returns at once: 0 still up,
// -30 dropped.
std::int32_t TWLWinsock_NOOP();
// Takes one message that was already waiting on the connection before a
// send (a late or repeated answer), so that the caller can log it and set it
// aside and the next receive reads the answer to the next send: 0 with its
// count (a message longer than the capacity cut to it); -29 when no whole
// message waits, the connection kept; -30 when the connection had to be
// given up (bytes that did not make a whole message at once, or a failure:
// it is then closed).
std::int32_t TWLWinsock_RcvWaiting(char* buffer, std::int32_t capacity, std::int32_t* received);
// As TWLWinsock_RcvData while `stillWanted(context)` answers non-zero; it is
// asked about every 100 ms while the answer is awaited. Once it answers 0
// (the caller's call has ended) the receive ends at once with -29 and the
// connection is given up, as after a time-out; the library reads it on
// until its receive time-out, and a message that comes whole on it then is
// kept for TWLWinsock_RcvLate, so that a late answer is never only lost.
std::int32_t TWLWinsock_RcvDataWhile(char* buffer, std::int32_t capacity, std::int32_t* received,
                                     std::int32_t (*stillWanted)(void*), void* context);
// Takes one message that came on a connection given up by
// TWLWinsock_RcvDataWhile, the oldest first: 0 with its count (cut to the
// capacity) and, where `cameAt` is given, the moment its last byte was read
// (microseconds of the monotonic clock, which every process of the machine
// reads alike), so that it is weighed by when it came, not by when it is
// taken; -29 when none waits. Never waits.
std::int32_t TWLWinsock_RcvLate(char* buffer, std::int32_t capacity, std::int32_t* received, std::int64_t* cameAt);
// Ends the library's own threads, the reads of connections given up by
// TWLWinsock_RcvDataWhile, at once (what they had not read is not waited
// for), and returns 0 once they have ended. The program calls it before it
// ends, while what those threads use is still there.
std::int32_t TWLWinsock_EndLateReads();
// How many late answers may still come on connections given up by
// TWLWinsock_RcvDataWhile (their reads go on) or wait for TWLWinsock_RcvLate;
// never waits. A program that ends while this is not 0 loses them.
std::int32_t TWLWinsock_LateAnswersOpen();
}

namespace quorlen::qvtwlip {

using ConnectFunction = std::int32_t (*)();
using DisconnectFunction = std::int32_t (*)();
using SendDataFunction = std::int32_t (*)(const char*, std::int32_t);
using RcvDataFunction = std::int32_t (*)(char*, std::int32_t, std::int32_t*);
using LogMsgFunction = std::int32_t (*)(const char*);
using NoOpFunction = std::int32_t (*)();
using RcvWaitingFunction = std::int32_t (*)(char*, std::int32_t, std::int32_t*);
using StillWantedFunction = std::int32_t (*)(void*);
using RcvDataWhileFunction = std::int32_t (*)(char*, std::int32_t, std::int32_t*, StillWantedFunction, void*);
using RcvLateFunction = std::int32_t (*)(char*, std::int32_t, std::int32_t*, std::int64_t*);
using LateAnswersOpenFunction = std::int32_t (*)();
using EndLateReadsFunction = std::int32_t (*)();

inline constexpr std::int32_t kUp = 0;
inline constexpr std::int32_t kNotReached = 28;
inline constexpr std::int32_t kSocketError = 32;
inline constexpr std::int32_t kBadSettings = 35;
inline constexpr std::int32_t kSent = 0;
inline constexpr std::int32_t kSendFailed = -33;
inline constexpr std::int32_t kReceived = 0;
inline constexpr std::int32_t kReceiveTimedOut = -29;
inline constexpr std::int32_t kDropped = -30;
inline constexpr std::int32_t kTooLong = -31;

}  // namespace quorlen::qvtwlip

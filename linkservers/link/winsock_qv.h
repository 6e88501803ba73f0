#pragma once
// CWinsock_QV: KdrCom's binding of the IP link library libQVTWLIP.so, loaded
// once per process by its full path in the program's own folder (a failed
// load is tried again by the next object). One object per open IP line.
//
// A missing library or entry point is never called: the connect answers -32
// (a WINSOCK error), a send or receive fails and the keep-alive does nothing.
// A connection the library reports lost (a failed send, or a receive that
// timed out or found the connection dropped) marks the object not connected,
// so the line is closed and the next exchange connects again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quorlen {

class CWinsock_QV {
 public:
  CWinsock_QV();  // binds the library when no object of the process has yet
  virtual ~CWinsock_QV() = default;  // neither disconnects nor unloads
  CWinsock_QV(const CWinsock_QV&) = delete;
  CWinsock_QV& operator=(const CWinsock_QV&) = delete;

  void Bind();
  std::int32_t Connect();
  std::int32_t Disconnect();
  std::int32_t SendData(const char* bytes, std::int32_t length);
  // Received count: the length of the message on success, else 0.
  std::int32_t RcvData(char* buffer, std::int32_t capacity);
  // The same while `stillWanted` answers true (asked while the answer is
  // awaited); once it answers false the receive ends as timed out (-29) and
  // the library keeps what the connection brings late for RcvLate. A
  // library without that entry receives as RcvData does.
  std::int32_t RcvDataWhile(char* buffer, std::int32_t capacity, const std::function<bool()>& stillWanted);
  // One message that came late on a connection given up by RcvDataWhile,
  // into `buffer`: 0 with `received` its length and `came` the moment the
  // library's reader read it, or -29 when none waits (or no library is
  // loaded). Never waits; needs no object.
  static std::int32_t RcvLate(char* buffer, std::int32_t capacity, std::int32_t& received,
                              std::chrono::steady_clock::time_point& came);
  // Ends the library's reads of connections given up, at once; true when
  // they have ended (or no library is loaded). Needs no object.
  static bool EndLateReads();
  // How many late answers may still come or wait to be taken (0 without the library).
  static int LateAnswersOpen();
  bool IsConnected() const { return connected_; }
  std::int32_t ReceivedCount() const { return received_; }
  void NoOp();
  // One message that waited on the connection before a request, into
  // `buffer`: 0 with ReceivedCount set, or the library's result when none
  // waits (-29). A connection lost on the way marks the object not connected.
  std::int32_t RcvWaiting(char* buffer, std::int32_t capacity);

 private:
  // A receive's result, kept: the count taken, a lost connection marked.
  std::int32_t Received(std::int32_t result, std::int32_t count, std::int32_t capacity);

  bool connected_ = false;
  std::int32_t received_ = 0;
};

// "libQVTWLIP.so" in the running program's own folder, or in the folder a test named.
std::string IpLinkLibraryPath();
// Tests: load from this folder instead (empty: the program's own folder again).
// An earlier successful load stays in force.
void SetIpLinkFolderForTesting(const std::string& folder);

}  // namespace quorlen

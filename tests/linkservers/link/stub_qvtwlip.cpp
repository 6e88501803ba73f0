// A stand-in for libQVTWLIP.so: its connect answers what the environment
// setting QVTWLIP_STUB_CONNECT says (0 when unset), every send succeeds and
// every receive gives 120 bytes; it counts the keep-alive calls.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "linkservers/iplink/qvtwlip.h"

namespace {
std::atomic<int> noOps{0};
}

extern "C" {

std::int32_t TWLWinsock_Connect() {
  const char* result = std::getenv("QVTWLIP_STUB_CONNECT");
  return result != nullptr ? std::atoi(result) : 0;
}
std::int32_t TWLWinsock_Disconnect() { return 0; }
std::int32_t TWLWinsock_SendData(const char*, std::int32_t) { return 0; }
std::int32_t TWLWinsock_RcvData(char* buffer, std::int32_t capacity, std::int32_t* received) {
  *received = std::min<std::int32_t>(120, capacity);
  std::memset(buffer, 'S', static_cast<std::size_t>(*received));
  return 0;
}
std::int32_t TWLWinsock_LogMsg(const char*) { return 0; }
std::int32_t TWLWinsock_NOOP() { return ++noOps; }
int StubNoOpCount() { return noOps; }
}

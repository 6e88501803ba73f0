// A local server program for the layer's tests: serves the echo objects under
// the class ids "QuorlenTest.*". The idle delay comes from
// QUORLEN_TEST_IDLE_MS so tests need not wait the real five seconds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/com/com_marshal.h"
#include "platform/local_server/local_server.h"
#include "tests/local_server/echo_objects.h"

namespace quorlen::testing {
namespace {

// Tells the test which process answered.
class TPidGeneral final : public TEchoKdrGeneral {
 public:
  HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) override {
    pvarVersionInfo = "pid " + std::to_string(::getpid());
    return S_OK;
  }
};

template <typename I, typename Implementation>
TLocalServerClass Class(const char* classId) {
  return {classId, [] { return MakeComDispatch<I>(std::make_shared<Implementation>()); }};
}

int Serve() {
  TLocalServerOptions options;
  if (const char* idle = std::getenv("QUORLEN_TEST_IDLE_MS")) options.idleDelay = std::chrono::milliseconds(std::atoi(idle));
  TLocalServer server("QuorlenTest",
                      {Class<IRetail, TEchoRetail>("QuorlenTest.Retail"),
                       Class<IStoreValue, TEchoStoreValue>("QuorlenTest.StoreValue"),
                       Class<kdrcom::IGeneral, TEchoKdrGeneral>("QuorlenTest.General"),
                       Class<kdrcom::IGeneral, TPidGeneral>("QuorlenTest.PidGeneral"),
                       Class<fennickcom::IGeneral, TEchoFennickGeneral>("QuorlenTest.FzGeneral")},
                      options);
  std::string reason;
  if (!server.Start(reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  // A start of its own before the first answer, as a link program resolves
  // its journal (and may wait for the key service) before it serves.
  if (const char* hold = std::getenv("QUORLEN_TEST_START_HOLD_MS")) {
    ::usleep(static_cast<useconds_t>(std::atoi(hold)) * 1000);
  }
  server.Run();
  return 0;
}

}  // namespace
}  // namespace quorlen::testing

int main() { return quorlen::testing::Serve(); }

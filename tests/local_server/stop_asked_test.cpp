// A local server asked to stop (a signal, told through its stop descriptor)
// while a call is in hand: that call is answered, a call another client had
// sent whole before is answered too, no client can reach it afterwards, and
// it ends without waiting for its clients to let go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/local_server/local_server.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/remote_object.h"
#include "platform/local_server/server_connection.h"
#include "platform/local_server/wire_codec.h"
#include "tests/local_server/test_server_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = "QuorlenStop";
constexpr const char* kSlowClass = "QuorlenStop.Slow";

// Its calls wait until the test lets them go, as a slow host keeps a call.
struct TGate {
  std::atomic<int> entered{0};
  std::atomic<bool> open{false};
};

class TSlowObject final : public TDispatchObject {
 public:
  explicit TSlowObject(TGate& gate) : gate_(gate) {}
  HRESULT Invoke(std::uint32_t, const std::string&, const std::string&, TCallValues&) override {
    ++gate_.entered;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!gate_.open && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return S_OK;
  }

 private:
  TGate& gate_;
};

class StopAskedTest : public TestServerFixture {};

bool Within(std::chrono::milliseconds limit, const std::function<bool()>& test) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!test()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// An object of a client with a connection of its own, as another process has
// (the objects of one process share their server's connection).
std::shared_ptr<TRemoteObject> OwnClientsObject() {
  std::shared_ptr<TServerConnection> connection;
  EXPECT_EQ(TServerConnection::Connect(LocalServerSocketPath(kServer), connection),
            TServerConnection::TConnectResult::Connected);
  if (!connection) return nullptr;
  TWireWriter create;
  create.PutByte(static_cast<std::uint8_t>(local_server_protocol::TOp::Create));
  create.PutText(kSlowClass);
  std::string reply;
  EXPECT_TRUE(connection->Exchange(create.Bytes(), reply));
  TWireReader reader(reply);
  std::int32_t hr = -1;
  std::uint8_t hasText = 0;
  std::string text;
  std::uint32_t id = 0;
  EXPECT_TRUE(reader.GetInt(hr) && reader.GetByte(hasText) && reader.GetText(text) && reader.GetUInt(id));
  EXPECT_EQ(hr, S_OK);
  return std::make_shared<TRemoteObject>(std::move(connection), id);
}

HRESULT CallSlow(TRemoteObject& object) {
  TCallValues none;
  return object.Invoke(0, "Wait", "", none);
}

TEST_F(StopAskedTest, TheCallInHandAndOneSentBeforeAreAnsweredThenTheServerEnds) {
  TGate gate;
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  TLocalServerOptions options;
  options.idleDelay = 60s;
  options.stopFd = stop[0];
  TLocalServer server(kServer, {{kSlowClass, [&] { return std::make_unique<TSlowObject>(gate); }}}, options);
  std::string reason;
  ASSERT_TRUE(server.Start(reason)) << reason;
  std::thread serving([&] { server.Run(); });

  const std::shared_ptr<TRemoteObject> inHand = OwnClientsObject();
  const std::shared_ptr<TRemoteObject> sentBefore = OwnClientsObject();
  ASSERT_TRUE(inHand && sentBefore);
  auto first = std::async(std::launch::async, [&] { return CallSlow(*inHand); });
  ASSERT_TRUE(Within(60s, [&] { return gate.entered == 1; }));
  // The second client's call waits in the socket behind the one in hand.
  bool delivered = false;
  auto second = std::async(std::launch::async, [&] {
    const HRESULT hr = CallSlow(*sentBefore);
    delivered = LastRequestDelivered();
    return hr;
  });
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(gate.entered, 1) << "the call in hand is not cut, nor another begun beside it";
  gate.open = true;

  EXPECT_EQ(first.get(), S_OK);
  EXPECT_EQ(second.get(), S_OK);
  EXPECT_TRUE(delivered);
  EXPECT_EQ(gate.entered, 2);
  // It ends with its clients still holding their objects.
  auto ended = std::async(std::launch::async, [&] { serving.join(); });
  EXPECT_EQ(ended.wait_for(60s), std::future_status::ready);

  // A later call is never delivered; a new client finds nobody.
  EXPECT_EQ(CallSlow(*inHand), local_server_error::Disconnected);
  EXPECT_FALSE(LastRequestDelivered());
  std::shared_ptr<TServerConnection> connection;
  EXPECT_EQ(TServerConnection::Connect(LocalServerSocketPath(kServer), connection),
            TServerConnection::TConnectResult::NoServer);
  EXPECT_EQ(gate.entered, 2);
  ::close(stop[0]);
  ::close(stop[1]);
}

}  // namespace
}  // namespace quorlen::testing

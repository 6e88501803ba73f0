// A peer that sends broken requests gets a refusal or loses its connection;
// the server goes on serving everyone else.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "common/com/com_igeneral.h"
#include "platform/local_server/protocol.h"
#include "platform/local_server/server_connection.h"
#include "platform/local_server/wire_codec.h"
#include "tests/local_server/test_server_fixture.h"

namespace quorlen::testing {
namespace {

using local_server_protocol::TOp;

// Each test first gets hold of a working object in the test server, then sends malformed input
// over a second connection that it opens itself. One test builds its requests with the project's
// own writer and checks the result code that leads each reply. The other writes raw bytes to the
// socket and waits for it to close. Both finish with a call on the first object, which shows that
// the process still serves its other clients.
class GarbledPeerTest : public TestServerFixture {
 protected:
  void SetUp() override {
    TestServerFixture::SetUp();
    // Creating the object starts the server on demand; the tests then connect to its socket
    // directly and need it to be listening already.
    ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.General", general_), S_OK);
  }
  std::shared_ptr<kdrcom::IGeneral> general_;
};

// The body writes whatever follows the operation byte, so a case can stop early or announce more
// than it sends.
std::string Request(TOp op, const std::function<void(TWireWriter&)>& body) {
  TWireWriter request;
  request.PutByte(static_cast<std::uint8_t>(op));
  body(request);
  return request.Bytes();
}

TEST_F(GarbledPeerTest, BrokenRequestsAreRefused) {
  std::shared_ptr<TServerConnection> connection;
  ASSERT_EQ(TServerConnection::Connect(LocalServerSocketPath(kTestServerName), connection),
            TServerConnection::TConnectResult::Connected);
  std::string reply;
  ASSERT_TRUE(connection->Exchange(Request(TOp::Create, [](TWireWriter& w) { w.PutText("QuorlenTest.General"); }),
                                   reply));
  TWireReader created(reply);
  std::int32_t hr = 0;
  std::uint8_t hasText = 0;
  std::string text;
  std::uint32_t held = 0;
  // The reader moves forward with each call, so these reads must keep the order of the reply's
  // fields; the held number comes last.
  ASSERT_TRUE(created.GetInt(hr) && created.GetByte(hasText) && created.GetText(text) && created.GetUInt(held));
  ASSERT_EQ(hr, S_OK);

  struct Case {
    const char* what;
    std::string request;
    HRESULT expected;
  };
  // The cut-short class id is a count of 50 with no bytes after it.
  const Case cases[] = {
      {"empty", "", local_server_error::InvalidArgument},
      {"unknown request", std::string(1, '\x09') + std::string(4, '\0'), local_server_error::InvalidArgument},
      {"class id cut short", Request(TOp::Create, [](TWireWriter& w) { w.PutUInt(50); }),
       local_server_error::InvalidArgument},
      {"object not held", Request(TOp::Release, [held](TWireWriter& w) { w.PutUInt(held + 1000); }),
       local_server_error::Disconnected},
      {"call without arguments", Request(TOp::Invoke, [held](TWireWriter& w) {
         w.PutUInt(held);
         // Slot 0 is StartServer, so slot and name agree and the refusal concerns the arguments:
         // the kinds announce one text, and the request ends there.
         w.PutUInt(0);
         w.PutText("StartServer");
         w.PutText("t");
       }),
       local_server_error::InvalidArgument},
  };
  for (const Case& c : cases) {
    // All cases share one connection, so each refusal must also leave it usable for the next
    // request.
    ASSERT_TRUE(connection->Exchange(c.request, reply)) << c.what;
    TWireReader reader(reply);
    ASSERT_TRUE(reader.GetInt(hr)) << c.what;
    EXPECT_EQ(hr, c.expected) << c.what;
  }
  EXPECT_EQ(general_->StartServer(), S_OK);
}

TEST_F(GarbledPeerTest, AnOversizedFrameEndsThatConnectionOnly) {
  const std::string socketPath = LocalServerSocketPath(kTestServerName);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte copies the terminating null of the path.
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The header is the frame's length in four bytes, here 4294967295, and no body follows it.
  const char header[4] = {'\xff', '\xff', '\xff', '\xff'};
  ASSERT_EQ(::send(fd, header, sizeof header, MSG_NOSIGNAL), 4);
  char byte = 0;
  // Zero means an orderly end of stream; a reply byte would give 1 and an error -1.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server closes the connection";
  ::close(fd);
  EXPECT_EQ(general_->StartServer(), S_OK);
}

}  // namespace
}  // namespace quorlen::testing

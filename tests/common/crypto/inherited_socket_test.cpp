// The socket a service manager hands the key service at start: taken only
// when both variables name this process and at least one socket, and only
// when descriptor 3 is a listening IPv4 TCP socket; the variables are gone
// afterwards, whatever they held.
#include "tools/keyservice/inherited_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quorlen {
namespace {

constexpr int kHandedFd = 3;

// What descriptor 3 holds while a case runs.
enum class THanded { ListeningIPv4, ConnectedIPv4, ListeningIPv6, Datagram, File, Nothing };

int MakeHanded(THanded kind) {
  switch (kind) {
    case THanded::ListeningIPv4:
    case THanded::ConnectedIPv4: {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
      if (kind == THanded::ListeningIPv4 && ::listen(fd, 4) != 0) return -1;
      return fd;
    }
    case THanded::ListeningIPv6: {
      const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_loopback;
      if (fd < 0) return -1;
      // A machine without IPv6 on loopback still has the socket to hand over.
      (void)::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      (void)::listen(fd, 4);
      return fd;
    }
    case THanded::Datagram:
      return ::socket(AF_INET, SOCK_DGRAM, 0);
    case THanded::File:
      return ::open("/dev/null", O_RDONLY);
    case THanded::Nothing:
      return -1;
  }
  return -1;
}

// Puts the case's descriptor at 3 and its variables in the environment; the
// test process's own descriptor 3, if any, is kept aside and put back.
class InheritedSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { kept_ = ::fcntl(kHandedFd, F_GETFD) >= 0 ? ::fcntl(kHandedFd, F_DUPFD_CLOEXEC, 10) : -1; }
  void TearDown() override {
    ::close(kHandedFd);
    if (kept_ >= 0) {
      ::dup2(kept_, kHandedFd);
      ::close(kept_);
    }
    for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) ::unsetenv(name);
  }

  void Hand(THanded kind) {
    ::close(kHandedFd);
    const int fd = MakeHanded(kind);
    if (fd >= 0 && fd != kHandedFd) {
      ASSERT_EQ(::dup2(fd, kHandedFd), kHandedFd);
      ::close(fd);
    }
  }

  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  static void ExpectVariablesGone() {
    for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) EXPECT_EQ(std::getenv(name), nullptr) << name;
  }

 private:
  int kept_ = -1;
};

const std::string kOwnPid = std::to_string(::getpid());

// The environment cannot hold a NUL: a cut value is what a NUL would leave.
TEST_F(InheritedSocketTest, HostileVariablesHandNothingAndAreRemoved) {
  struct TCase {
    const char* what;
    std::optional<std::string> pid;
    std::optional<std::string> fds;
  };
  const TCase cases[] = {
      {"no variables", std::nullopt, std::nullopt},
      {"the pid missing", std::nullopt, "1"},
      {"the count missing", kOwnPid, std::nullopt},
      {"the pid empty", "", "1"},
      {"the count empty", kOwnPid, ""},
      {"another process's pid", std::to_string(::getpid() + 1), "1"},
      {"the pid with text after it", kOwnPid + "x", "1"},
      {"the pid cut short", kOwnPid.substr(0, kOwnPid.size() - 1), "1"},
      {"the pid oversize", "99999999999999999999999999", "1"},
      {"the pid negative", "-" + kOwnPid, "1"},
      {"no sockets", kOwnPid, "0"},
      {"a negative count", kOwnPid, "-1"},
      {"the count with text after it", kOwnPid, "1x"},
      {"the count oversize", kOwnPid, "99999999999999999999999999"},
      {"the count a word", kOwnPid, "one"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Hand(THanded::ListeningIPv4);
    Set("LISTEN_PID", c.pid);
    Set("LISTEN_FDS", c.fds);
    ::setenv("LISTEN_FDNAMES", "quorlen", 1);
    std::string error;
    EXPECT_EQ(TakeInheritedListener(error), -1);
    EXPECT_EQ(error, "");
    ExpectVariablesGone();
  }
}

TEST_F(InheritedSocketTest, OnlyAListeningIPv4TcpSocketIsTaken) {
  struct TCase {
    const char* what;
    THanded handed;
    const char* error;
  };
  const TCase cases[] = {
      {"a TCP socket that does not listen", THanded::ConnectedIPv4, "is not a listening IPv4 TCP socket"},
      {"an IPv6 socket", THanded::ListeningIPv6, "is not a listening IPv4 TCP socket"},
      {"a datagram socket", THanded::Datagram, "is not a listening IPv4 TCP socket"},
      {"a file", THanded::File, "cannot be used"},
      {"no descriptor", THanded::Nothing, "cannot be used"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Hand(c.handed);
    ::setenv("LISTEN_PID", kOwnPid.c_str(), 1);
    ::setenv("LISTEN_FDS", "1", 1);
    std::string error;
    EXPECT_EQ(TakeInheritedListener(error), -1);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    ExpectVariablesGone();
  }
}

// As a service manager writes them: one socket or more (the first is the
// port's), with or without names.
TEST_F(InheritedSocketTest, ValidVariablesHandTheListenerOverClosedOnExec) {
  struct TCase {
    const char* what;
    std::string fds;
    std::optional<std::string> names;
  };
  const TCase cases[] = {
      {"one socket, no names", "1", std::nullopt},
      {"one socket, names empty", "1", ""},
      {"one socket, named", "1", "VURazodiru.socket"},
      {"two sockets", "2", "a:b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Hand(THanded::ListeningIPv4);
    ::setenv("LISTEN_PID", kOwnPid.c_str(), 1);
    ::setenv("LISTEN_FDS", c.fds.c_str(), 1);
    Set("LISTEN_FDNAMES", c.names);
    std::string error;
    EXPECT_EQ(TakeInheritedListener(error), kHandedFd);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(::fcntl(kHandedFd, F_GETFD) & FD_CLOEXEC);
    ExpectVariablesGone();
  }
}

}  // namespace
}  // namespace quorlen

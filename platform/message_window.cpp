#include "platform/message_window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The folder of the stand-ins' sockets and locks, shared by the root's group;
// each socket is its owner's alone.
std::string RunFolder() {
  const std::string folder = JoinPath(QuorlenRoot(), "run");
  ForceDirectories(folder);
  return folder;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect(const std::string& className) {
  sockaddr_un address;
  if (!FillAddress(MessageWindowPath(className), address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PeerIsTrusted(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid() || credentials.uid == 0;
}

}  // namespace

std::string MessageWindowPath(const std::string& className) {
  return JoinPath(RunFolder(), className + ".window");
}

bool FindWindowOfClass(const std::string& className) {
  const int fd = Connect(className);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool PostWindowMessage(const std::string& className, unsigned message) {
  const int fd = Connect(className);
  if (fd < 0) return false;
  const std::string text = std::to_string(message) + "\n";
  const bool sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

TSendResult SendWindowMessage(const std::string& className, unsigned message, std::chrono::milliseconds bound,
                              std::string* refusal) {
  const int fd = Connect(className);
  if (fd < 0) return TSendResult::NoWindow;
  // "?" asks the window to say when its program has taken the message: a
  // line end alone, or "!" and why it refuses, up to a line end.
  const std::string text = std::to_string(message) + "?\n";
  std::string answer;
  bool whole = false;
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!whole && answer.size() <= kWindowRefusalLimit + 1) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd one{fd, POLLIN, 0};
      const int ready = left.count() > 0 ? ::poll(&one, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      char byte = 0;
      if (ready <= 0 || ::recv(fd, &byte, 1, 0) != 1) break;
      if (byte == '\n') {
        whole = true;
      } else {
        answer += byte;
      }
    }
  }
  ::close(fd);
  if (!whole) return TSendResult::NotTaken;
  if (answer.empty()) return TSendResult::Taken;
  if (answer.front() != '!') return TSendResult::NotTaken;
  if (refusal != nullptr) {
    refusal->clear();
    // Only printable bytes reach whoever shows it.
    for (const char c : answer.substr(1)) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) refusal->push_back(c);
    }
  }
  return TSendResult::Refused;
}

TMessageWindow::~TMessageWindow() { Destroy(); }

bool TMessageWindow::Create(const std::string& className, Handler handler) {
  return Create(className, TakingHandler([handler = std::move(handler)](unsigned message, const Taken& taken) {
    if (handler) handler(message);
    if (taken) taken();
  }));
}

bool TMessageWindow::Create(const std::string& className, TakingHandler handler) {
  if (fd_ >= 0) return false;
  // A socket file whose owner has died answers nobody and is replaced; one
  // that answers belongs to a running window and is left alone.
  if (FindWindowOfClass(className)) return false;
  path_ = MessageWindowPath(className);
  sockaddr_un address;
  if (!FillAddress(path_, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(path_.c_str());
  const mode_t previous = ChangeProcessUmask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ChangeProcessUmask(previous);
  struct stat st {};
  if (!bound || ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, 16) != 0 || ::stat(path_.c_str(), &st) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  inode_ = st.st_ino;
  fd_ = fd;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TMessageWindow::Destroy() {
  if (fd_ < 0) return;
  const char byte = 1;
  (void)!::write(stopPipe_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  // Only our own socket file goes; a later window of the class may have
  // replaced it.
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
  ::close(fd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  fd_ = -1;
  stopPipe_[0] = stopPipe_[1] = -1;
}

void TMessageWindow::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (!PeerIsTrusted(client)) {
      ::close(client);
      continue;
    }
    // A message is a short line; a peer that sends nothing (a "find window")
    // or dawdles is dropped after a moment so it cannot hold the window.
    std::string text;
    char buffer[32];
    for (;;) {
      pollfd one{client, POLLIN, 0};
      if (::poll(&one, 1, 1000) <= 0) break;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find('\n') != std::string::npos || text.size() > 16) break;
    }
    std::size_t end = text.find('\n');
    // A sent message keeps its connection for the word that it was taken.
    const bool sent = end != std::string::npos && end > 1 && text[end - 1] == '?';
    if (sent) --end;
    unsigned message = 0;
    bool number = end != std::string::npos && end > 0;
    for (std::size_t i = 0; number && i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') number = false;
      else message = message * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (!number || !handler_) {
      ::close(client);
      continue;
    }
    if (!sent) {
      ::close(client);
      handler_(message, Taken());
      continue;
    }
    // Closed once said, or when the program drops it unsaid.
    const auto connection = std::shared_ptr<int>(new int(client), [](const int* fd) {
      ::close(*fd);
      delete fd;
    });
    handler_(message, Taken([connection](const std::string& refusal) {
      std::string word;
      if (!refusal.empty()) {
        word = "!";
        for (const char c : refusal.substr(0, kWindowRefusalLimit)) word += c == '\n' || c == '\r' ? ' ' : c;
      }
      word += '\n';
      (void)!::send(*connection, word.data(), word.size(), MSG_NOSIGNAL);
    }));
  }
}

}  // namespace quorlen

#include "common/crypto/random_bytes.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace quorlen {

namespace {

// 4096 bytes: 512 initial blocks for one call into the kernel.
struct TRandomBlock {
  std::uint8_t bytes[4096];
  std::size_t used = sizeof bytes;  // nothing drawn yet
};

thread_local TRandomBlock t_block;

bool FillFromSystem(std::uint8_t* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::getrandom(out + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The child of a fork runs on in the thread that forked, with a copy of that
// thread's block: it must not hand out the bytes its parent hands out next.
void EmptyBlockInChild() {
  std::memset(t_block.bytes, 0, sizeof t_block.bytes);
  t_block.used = sizeof t_block.bytes;
}

}  // namespace

bool DrawRandomBytes(std::uint8_t* out, std::size_t length) {
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, EmptyBlockInChild); });
  TRandomBlock& block = t_block;
  if (length > sizeof block.bytes / 4) return FillFromSystem(out, length);
  if (sizeof block.bytes - block.used < length) {
    if (!FillFromSystem(block.bytes, sizeof block.bytes)) return false;
    block.used = 0;
  }
  std::memcpy(out, block.bytes + block.used, length);
  // Bytes handed out are not kept.
  std::memset(block.bytes + block.used, 0, length);
  block.used += length;
  return true;
}

}  // namespace quorlen

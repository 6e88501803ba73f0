#pragma once
// A text buffer handed to a device library: zero-filled, of a fixed capacity
// (the terminating zero included), wiped when it goes, so that track data, PIN
// blocks and key serial numbers that pass through it do not stay behind in
// freed memory.
#include <string.h>

#include <string>
#include <vector>

namespace quorlen {

class TDeviceBuffer {
 public:
  explicit TDeviceBuffer(int capacity) : bytes_(static_cast<std::size_t>(capacity), '\0') {}
  // Enters with `text` when it fits, cut to the capacity otherwise.
  TDeviceBuffer(int capacity, const std::string& text) : TDeviceBuffer(capacity) {
    text.copy(bytes_.data(), bytes_.size() - 1);
  }
  ~TDeviceBuffer() { ::explicit_bzero(bytes_.data(), bytes_.size()); }
  TDeviceBuffer(const TDeviceBuffer&) = delete;
  TDeviceBuffer& operator=(const TDeviceBuffer&) = delete;

  char* Data() { return bytes_.data(); }
  int Capacity() const { return static_cast<int>(bytes_.size()); }
  // The text up to the first zero; a library that filled the whole buffer
  // without one is read up to the capacity.
  std::string Text() const { return std::string(bytes_.data(), ::strnlen(bytes_.data(), bytes_.size())); }

 private:
  std::vector<char> bytes_;
};

}  // namespace quorlen

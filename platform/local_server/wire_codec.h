#pragma once
// Encoding of the layer's messages: integers as 4 bytes big-endian, texts as
// their length (4 bytes) and their bytes. The reader never trusts a length: a
// short or garbled message reads as a failure, not as a crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/local_server/call_values.h"

namespace quorlen {

class TWireWriter {
 public:
  void PutByte(std::uint8_t value);
  void PutUInt(std::uint32_t value);
  void PutInt(std::int32_t value) { PutUInt(static_cast<std::uint32_t>(value)); }
  void PutText(std::string_view value);
  // Every value, or only the out values (a reply carries only those).
  void PutValues(std::string_view kinds, const TCallValues& values, bool outsOnly);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class TWireReader {
 public:
  explicit TWireReader(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] bool GetByte(std::uint8_t& value);
  [[nodiscard]] bool GetUInt(std::uint32_t& value);
  [[nodiscard]] bool GetInt(std::int32_t& value);
  [[nodiscard]] bool GetText(std::string& value);
  // Fills `values` (sized to the kinds when reading every value; left sized as
  // it is, with only the out entries replaced, when reading outs only).
  [[nodiscard]] bool GetValues(std::string_view kinds, TCallValues& values, bool outsOnly);
  bool AtEnd() const { return position_ == bytes_.size(); }
  std::string_view Rest() const { return bytes_.substr(position_); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace quorlen

/*
 * Turns call values into a flat run of bytes and back, guided by a string with one kind character
 * per value. The kinds are not written, so both ends must use the same kinds and the same
 * outsOnly. Successful reads move one position forward, so they must follow the order of the
 * writes.
 */
#include "platform/local_server/wire_codec.h"

namespace quorlen {

void TWireWriter::PutByte(std::uint8_t value) { bytes_ += static_cast<char>(value); }

void TWireWriter::PutUInt(std::uint32_t value) {
  // Highest byte first: 258 goes out as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
}

void TWireWriter::PutText(std::string_view value) {
  PutUInt(static_cast<std::uint32_t>(value.size()));
  bytes_.append(value);
}

void TWireWriter::PutValues(std::string_view kinds, const TCallValues& values, bool outsOnly) {
  for (std::size_t i = 0; i < kinds.size() && i < values.size(); ++i) {
    if (outsOnly && !IsOutKind(kinds[i])) continue;
    if (IsTextKind(kinds[i])) {
      PutText(values[i].text);
    } else {
      PutInt(values[i].integer);
    }
  }
}

bool TWireReader::GetByte(std::uint8_t& value) {
  if (bytes_.size() - position_ < 1) return false;
  value = static_cast<std::uint8_t>(bytes_[position_++]);
  return true;
}

bool TWireReader::GetUInt(std::uint32_t& value) {
  if (bytes_.size() - position_ < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes_[position_++]);
  return true;
}

bool TWireReader::GetInt(std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!GetUInt(raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

bool TWireReader::GetText(std::string& value) {
  std::uint32_t length = 0;
  // Comparing with what is left, instead of adding the length to the position, cannot overflow. A
  // length that is too large fails with its four bytes already consumed.
  if (!GetUInt(length) || bytes_.size() - position_ < length) return false;
  value.assign(bytes_.substr(position_, length));
  position_ += length;
  return true;
}

bool TWireReader::GetValues(std::string_view kinds, TCallValues& values, bool outsOnly) {
  if (!outsOnly) values.assign(kinds.size(), TCallValue{});
  // With outsOnly the caller's list must already match the kinds, since the loop fills it by
  // index.
  if (values.size() != kinds.size()) return false;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (outsOnly && !IsOutKind(kinds[i])) continue;
    const bool ok = IsTextKind(kinds[i]) ? GetText(values[i].text) : GetInt(values[i].integer);
    if (!ok) return false;
  }
  return true;
}

}  // namespace quorlen

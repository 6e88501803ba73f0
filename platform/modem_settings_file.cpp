/*
 * Turns a configuration string into its length-prefixed file image and back, handling the prefix
 * byte by byte so that the machine's own byte order plays no part.
 */
#include "platform/modem_settings_file.h"

#include <cstdint>
#include <limits>

#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr std::size_t kSizeBytes = 4;

}  // namespace

TModemSettingsRead ReadModemSettingsFile(const std::string& path, std::string& configuration) {
  configuration.clear();
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return TModemSettingsRead::NoFile;
  if (bytes.size() < kSizeBytes) return TModemSettingsRead::NoSize;
  std::uint32_t size = 0;
  // Without the unsigned char cast a byte of 0x80 or more could sign-extend over the higher bits;
  // bytes 05 01 00 00 give 5 + 256 = 261.
  for (std::size_t i = 0; i < kSizeBytes; ++i) size |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  if (bytes.size() - kSizeBytes < size) return TModemSettingsRead::ShortConfig;
  // Bytes beyond the stated length are left out.
  configuration = bytes.substr(kSizeBytes, size);
  return TModemSettingsRead::Read;
}

bool WriteModemSettingsFile(const std::string& path, const std::string& configuration) {
  if (configuration.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  std::string bytes;
  const auto size = static_cast<std::uint32_t>(configuration.size());
  for (std::size_t i = 0; i < kSizeBytes; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return WriteFileAtomic(path, bytes + configuration);
}

}  // namespace quorlen

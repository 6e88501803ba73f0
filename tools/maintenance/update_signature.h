#pragma once
// The check that an update file comes from its publisher: an Ed25519
// signature of the file's bytes under the configured public key.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorlen {

using TUpdatePublicKey = std::array<std::uint8_t, 32>;

// The key of the setting: the base64 body of an Ed25519 public-key PEM file
// (its BEGIN and END lines and blanks may stand around it). None when the
// text is no such key.
std::optional<TUpdatePublicKey> ParseUpdatePublicKey(const std::string& text);

// True when `signature` (64 bytes) signs the whole file at `path`.
[[nodiscard]] bool VerifyUpdateFile(const std::string& path, const std::string& signature,
                                    const TUpdatePublicKey& key);

}  // namespace quorlen

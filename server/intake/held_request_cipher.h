#pragma once
// A request kept on disk beyond the moment it was read (a hold file while it
// is answered, a request moved aside) keeps its card data encrypted: the whole
// request text as one line encrypted under the card-data key (TQVEncrypt),
// then CR LF. No clear byte of it stays on the disk, and this installation can
// still read it back after a crash.
#include <string>

namespace quorlen {

// The content that keeps `clear`: encrypted, or as it is when the text is
// blank (it holds nothing to keep secret). False when it cannot be encrypted.
[[nodiscard]] bool KeptRequestContent(const std::string& clear, std::string& content);

// The request of such content; false for content in any other form (a request
// as its client wrote it).
[[nodiscard]] bool DecryptRequestContent(const std::string& content, std::string& clear);

// The request of a held file's content, whichever form it is in.
std::string HeldRequestText(const std::string& content);

}  // namespace quorlen

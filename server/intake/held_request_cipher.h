#pragma once
// A request kept on disk beyond the moment it was read (a hold file while it
// is answered, a request moved aside) keeps its card data encrypted: the whole
// request text as one line encrypted under the card-data key (TQVEncrypt),
// then CR LF. No clear byte of it stays on the disk, and this installation can
// still read it back after a crash.
#include <string>
#include <string_view>

namespace quorlen {

class TQVEncrypt;

// Whether a request text holds nothing but blanks (nothing above code 32):
// nothing in it to keep secret.
bool IsBlankRequestText(std::string_view text);

// The content that keeps `clear`: encrypted, or as it is when the text is
// blank (it holds nothing to keep secret). False when it cannot be encrypted.
[[nodiscard]] bool KeptRequestContent(const std::string& clear, std::string& content);

// The request of such content; false for content in any other form (a request
// as its client wrote it), and when the card-data key is not to be had, which
// `noKey` then tells (such content may be kept encrypted all the same).
[[nodiscard]] bool DecryptRequestContent(const std::string& content, std::string& clear, bool* noKey = nullptr);

// The request of a held file's content, whichever form it is in.
std::string HeldRequestText(const std::string& content);

// The programs of this system write a request that carries card or check
// data in the same way: the request text encrypted under the card-data key.
// Such a request is read in memory only.
//
// A line of a comma-separated request file: decrypted when it does not both
// begin and end with a double quote and decrypts (one line of the layout
// above, without its CR LF); any other line as it stands, so a line that does
// not decrypt is read, and answered, as it was written.
std::string ClearRequestLine(const std::string& line, const TQVEncrypt& cipher);
// The same rule, for a check before processing: false for a line that should
// be encrypted (it does not both begin and end with a double quote) and does
// not decrypt; `clear` is then the line as it stands.
[[nodiscard]] bool TryClearRequestLine(const std::string& line, const TQVEncrypt& cipher, std::string& clear);
// The text of an XML request file: decrypted when it does not begin with '<'
// and is content of the layout above; any other text as it stands.
std::string ClearXmlRequestText(const std::string& content);

}  // namespace quorlen

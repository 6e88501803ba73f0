/*
 * Writes tables as XML data packets and reads them back row by row. PlaceDataPacket drives a
 * TDataPacketWriter: the constructor puts out the head, the caller's function adds rows, and Close
 * ends the document and reports write errors met on the way. ReadDataPacket takes texts and tags
 * from a TPacketScanner, splits tags with ParseTag, keeps a stack of open elements and hands each
 * ROW's values to a callback. The field list fixes the order of the values and which of them pass
 * through TQVEncrypt. PutEscaped and Unescape are counterparts and must change together.
 */
#include "common/store/data_packet.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <unordered_map>

#include "common/base/qv_exception.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// 65536 bytes: the fill at which the writer's buffer goes to the file, and the size of one read in
// the scanner.
constexpr size_t kFlushSize = 1 << 16;

// The order here is the order of the values given to AddRow and handed to onRow, so a field put in
// the middle shifts those after it for writers and readers alike. A second value of true marks a
// field that is encrypted.
constexpr TDataPacketField kDetailFields[] = {
    {"FILEVERSION"},      {"TRANTYPE"},        {"KEYED"},
    {"ACCOUNT", true},    {"EXP"},             {"VERBIAGE"},
    {"ITEMNUM"},          {"BATCHNUM"},        {"BATCHAMOUNT"},
    {"DATE"},             {"TIME"},            {"ACTIONCODE"},
    {"APPROVALCODE"},     {"APPROVEDAMOUNT"},  {"APPROVEDAMOUNT2"},
    {"TRACKDATA"},        {"RECEIPTNO"},       {"CUSTOMERID", true},
    {"STATECODE", true},  {"SHIFTID"},         {"CLERKID"},
    {"AUTHCHAR"},         {"AUTHTRANSID"},     {"AVSRESULT"},
    {"CVV2RESULT"},       {"CUSTOMCLERK"},     {"CUSTOMRCPT"},
    {"CUSTOMREGISTER"},   {"POSENTRYMODE"},    {"MARKETDATA"},
    {"MERCHANTTYPE"},     {"MERCHANTID"},      {"BANKID"},
    {"ROUTINGDATA"},      {"ACQUIRERREFDATA"}, {"XACCOUNT"},
    {"CCTYPE"},           {"DEBITACCOUNTTYPE"}, {"DEBITREFERENCENUM"},
    {"DEBITTRACENUM"},    {"MICR", true},      {"CHECK_ACCOUNTNO", true},
    {"CHECK_ROUTINGDATA", true}, {"CHECK_CHECKNO"},
};

constexpr TDataPacketField kGiftPacketFields[] = {
    {"CARDTYPE"},     {"REQTYPE"},      {"INPUTTYPE"},   {"RESPONSECODE"}, {"BATCHNUM"},
    {"BATCHREFNUM"},  {"TRANSID"},      {"COMMENT"},     {"ACCOUNT", true}, {"ACCOUNTEXP"},
    {"AMOUNT"},       {"PREVBALANCE"},  {"CURRBALANCE"}, {"DATE"},          {"TIME"},
    {"REGISTER"},     {"SALESPERSON"},  {"CUSTOMCLERK"}, {"CUSTOMRECEIPT"}, {"CUSTOMREGISTER"},
};

// Decides whether an encryptor is made at all. Writer and reader use theirs just for fields marked
// CardData, so without such a field the null pointer is never touched.
bool AnyCardData(std::span<const TDataPacketField> fields) {
  for (const auto& field : fields) {
    if (field.CardData) return true;
  }
  return false;
}

}  // namespace

std::span<const TDataPacketField> DetailPacketFields() { return kDetailFields; }
std::span<const TDataPacketField> GiftDetailPacketFields() { return kGiftPacketFields; }

// ---- Writer -------------------------------------------------------------------

TDataPacketWriter::TDataPacketWriter(const std::string& path, std::span<const TDataPacketField> fields)
    : fields_(fields) {
  const int fd = CreateFileExclusive(path, TFileMode{kGroupReadFileMode});
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  // Once fdopen succeeds the stream owns the descriptor, so it is closed by hand only when fdopen
  // failed.
  if (fd >= 0 && file_ == nullptr) ::close(fd);
  if (file_ == nullptr) throw EQuorlenError("Cannot create " + path + ": " + std::strerror(errno));
  if (AnyCardData(fields)) encryptor_ = std::make_unique<TQVEncrypt>();
  // Room beyond the flush size, because values are appended without a size check and the buffer
  // can pass the limit before the next Put.
  buffer_.reserve(kFlushSize + 4096);
  Put("<?XML VERSION=\"1\"?>\n<DATAPACKET VERSION=\"1\"><RESULT><SUCCESS>");
  // The head is far shorter than the flush size, so nothing has gone to the file yet and the
  // buffer's size is also the file offset of the "T": 61 bytes in.
  successOffset_ = static_cast<long>(buffer_.size());
  Put("T</SUCCESS></RESULT><META>");
  for (const auto& field : fields_) {
    Put("<FIELD NAME=\"");
    PutEscaped(field.Name);
    Put("\" DATATYPE=\"string\"/>");
  }
  Put("</META><ROWDATA>\n");
}

// Closes a file that Close never reached, without writing the buffer or the end of the document,
// so what remains is not a whole packet.
TDataPacketWriter::~TDataPacketWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

// Appends and, once the buffer is full enough, writes it out. A failed write is remembered and not
// raised; Close reports it.
void TDataPacketWriter::Put(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() < kFlushSize || file_ == nullptr) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) writeError_ = true;
  buffer_.clear();
}

namespace {

// The bytes that travel as they are: printable ASCII other than XML's own.
constexpr std::array<bool, 256> PlainBytes() {
  // Bytes from 0x80 up stay false and so travel as character references.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (const char c : {'&', '<', '>', '"'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

}  // namespace

// Appends straight to the buffer and leaves flushing to the next Put, so a long value is held
// whole until then.
void TDataPacketWriter::PutEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of plain bytes goes in with one append: most values are nothing else.
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    buffer_.append(text.data() + i, run - i);
    if (run == text.size()) return;
    const char c = text[run];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': buffer_ += "&amp;"; break;
      case '<': buffer_ += "&lt;"; break;
      case '>': buffer_ += "&gt;"; break;
      case '"': buffer_ += "&quot;"; break;
      // Tab and line ends go as references because a raw one in an attribute is read back as a
      // blank; Unescape does the same.
      case '\t': buffer_ += "&#9;"; break;
      case '\n': buffer_ += "&#10;"; break;
      case '\r': buffer_ += "&#13;"; break;
      default:
        if (u < 0x20) {
          buffer_ += ' ';  // XML cannot hold it
        } else {
          // The system's texts are single bytes; each travels as its own character.
          buffer_ += "&#x";
          // Two hex digits, high half first: byte 0xE9 becomes "&#xE9;", which AppendCodePoint
          // turns back into that one byte.
          buffer_ += kHex[u >> 4];
          buffer_ += kHex[u & 15];
          buffer_ += ';';
        }
    }
    i = run + 1;
  }
}

void TDataPacketWriter::AddRow(std::span<const std::string> values) {
  Put("<ROW");
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string empty;
    // Values beyond the field list are ignored.
    const std::string& value = i < values.size() ? values[i] : empty;
    buffer_ += ' ';
    buffer_ += fields_[i].Name;
    buffer_ += "=\"";
    // Encryption comes before escaping, and the reader undoes them in reverse. An empty card value
    // stays empty, and the reader likewise leaves an empty one undecrypted.
    PutEscaped(fields_[i].CardData && !value.empty() ? encryptor_->EncryptString(value) : value);
    buffer_ += '"';
  }
  Put("/>\n");
}

// Must be called for a complete packet. A second call returns false, since the file is already
// gone.
bool TDataPacketWriter::Close() {
  if (file_ == nullptr) return false;
  buffer_ += "</ROWDATA></DATAPACKET>\n";
  // The buffer has to be out before the seek below: in a small packet the "T" itself is still in
  // it.
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) writeError_ = true;
  buffer_.clear();
  // Overwrites the "T" with "F" in place; both are one byte, so nothing after it moves.
  if (failed_ && (std::fseek(file_, successOffset_, SEEK_SET) != 0 || std::fputc('F', file_) == EOF)) {
    writeError_ = true;
  }
  // stdio may hold bytes back, so an error such as a full disk can first show at the flush or the
  // close; both results count.
  if (std::fflush(file_) != 0 || std::ferror(file_)) writeError_ = true;
  if (std::fclose(file_) != 0) writeError_ = true;
  file_ = nullptr;
  return !writeError_;
}

// ---- Placing the answer -------------------------------------------------------

bool PlaceDataPacket(const std::string& folder, const std::string& name, const std::string& extension,
                     std::span<const TDataPacketField> fields,
                     const std::function<void(TDataPacketWriter&)>& writeRows) {
  const std::string base = folder + name;
  const std::string temporary = MapPath(base + ".qvh");
  ::unlink(temporary.c_str());
  // Stays false when the writer cannot be created or Close reports an error, and then no rename is
  // tried.
  bool written = false;
  try {
    TDataPacketWriter writer(temporary, fields);
    // An error while making rows is caught inside the writer's lifetime, so the packet is still
    // finished: if the third row raises, the answer holds the two rows added before it and says
    // "F". The outer handler takes errors of the writer itself.
    try {
      writeRows(writer);
    } catch (const std::exception& e) {
      writer.MarkFailed();
      TransactLog(true, 0, std::string("ERROR: SaveAsDataPacket- ") + e.what());
    }
    // Tells whether the file is whole, not whether the list succeeded, so a packet that says "F"
    // is put in place too.
    written = writer.Close();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: SaveAsDataPacket- ") + e.what());
  }
  ::unlink(MapPath(base + ".QVXMLHLD").c_str());
  ::unlink(MapPath(base + ".HLD").c_str());
  // rename replaces an older answer of the same name in one step, so the
  // asker never reads a stale one.
  if (written && std::rename(temporary.c_str(), MapPath(base + "." + extension).c_str()) == 0) return true;
  if (!written) TransactLog(true, 0, "ERROR: SaveAsDataPacket- " + base + "." + extension + " could not be written");
  ::unlink(temporary.c_str());
  return false;
}

// ---- Reader -------------------------------------------------------------------

namespace {

// A forward-only scanner over the file, holding little more than the tag at hand.
class TPacketScanner {
 public:
  // The file is borrowed; ReadDataPacket closes it.
  explicit TPacketScanner(std::FILE* file) : file_(file) {}

  // Makes at least `count` bytes from the position available; false at the end.
  bool Have(size_t count) {
    while (buffer_.size() - pos_ < count) {
      if (eof_) return false;
      // Bytes already read are dropped once they make up half the buffer, which keeps it small
      // without moving the rest at every tag. This changes pos_, so callers must count from pos_
      // and keep no absolute index across a call.
      if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.erase(0, pos_);
        pos_ = 0;
      }
      char chunk[kFlushSize];
      const size_t n = std::fread(chunk, 1, sizeof chunk, file_);
      // A short read is not taken for the end; a read of nothing is.
      if (n == 0) eof_ = true;
      buffer_.append(chunk, n);
    }
    return true;
  }
  bool StartsWith(std::string_view text) {
    // Consumes nothing, so several beginnings can be tried at the same position.
    return Have(text.size()) && std::string_view(buffer_).substr(pos_, text.size()) == text;
  }
  // The bytes up to `end` (found outside quotes when asked), the end skipped.
  bool Until(std::string_view end, bool respectQuotes, std::string& out) {
    // Counted from pos_, since Have may move the buffer's contents.
    size_t scanned = 0;
    char quote = 0;
    for (;;) {
      if (!Have(scanned + end.size())) return false;
      const char c = buffer_[pos_ + scanned];
      if (quote != 0) {
        // Only the quote that opened a value closes it, so the ">" in A="x>y" does not end the
        // tag.
        if (c == quote) quote = 0;
      } else if (respectQuotes && (c == '"' || c == '\'')) {
        quote = c;
      } else if (std::string_view(buffer_).substr(pos_ + scanned, end.size()) == end) {
        out.assign(buffer_, pos_, scanned);
        pos_ += scanned + end.size();
        return true;
      }
      ++scanned;
    }
  }
  // Moves past bytes already known to be there, as after a StartsWith that matched; going beyond
  // the buffer would break the subtraction in Have.
  void Skip(size_t n) { pos_ += n; }
  // The text up to the next "<" (which is skipped) or to the end; false at the end.
  bool Text(std::string& out) {
    // On false, `out` still holds the text up to the end of the file, which the caller checks for
    // stray content.
    out.clear();
    for (;;) {
      if (!Have(1)) return false;
      const size_t at = buffer_.find('<', pos_);
      if (at != std::string::npos) {
        out.append(buffer_, pos_, at - pos_);
        pos_ = at + 1;
        return true;
      }
      // No "<" in the buffer: take what there is, and let the next Have read on.
      out.append(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
    }
  }

 private:
  std::FILE* file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
};

// Codes from 0x100 up become UTF-8: 0x20AC gives the bytes E2 82 AC. Lower ones stay single bytes,
// so that what PutEscaped wrote comes back unchanged.
void AppendCodePoint(unsigned long code, std::string& out) {
  if (code < 0x100) {
    out += static_cast<char>(code);  // our own writer's single-byte characters
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Resolves the references of a text; false for one XML does not know.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '&') {
      // Raw tabs and line ends become blanks, as XML asks for attribute values; those written as
      // references keep their own character.
      out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
      continue;
    }
    const size_t end = text.find(';', i);
    if (end == std::string_view::npos) return false;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string digits(name.substr(hex ? 2 : 1));
      // Eight digits at most keep the number within an unsigned long, even in hex.
      if (digits.empty() || digits.size() > 8) return false;
      char* stop = nullptr;
      const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
      // Refuses trailing characters that are not digits, code zero, and anything past the last
      // Unicode code point.
      if (*stop != '\0' || code == 0 || code > 0x10FFFF) return false;
      AppendCodePoint(code, out);
    } else {
      return false;
    }
    // Stands on the ";" now; the loop's own step passes it.
    i = end;
  }
  return true;
}

// A name runs until one of these separators; its characters are not checked any further.
bool IsNameChar(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '=' && c != '/' && c != '>';
}

// One parsed tag. The reader uses the same object for every tag, so ParseTag sets each member
// anew.
struct TTag {
  std::string Name;
  bool Closing = false;
  bool Empty = false;
  std::vector<std::pair<std::string, std::string>> Attributes;  // names and raw values
};

// Splits the inside of a tag ("NAME A="x" B='y' /"); false when malformed.
bool ParseTag(const std::string& inside, TTag& tag) {
  size_t i = 0;
  tag.Closing = !inside.empty() && inside[0] == '/';
  if (tag.Closing) ++i;
  const size_t nameStart = i;
  while (i < inside.size() && IsNameChar(inside[i])) ++i;
  tag.Name.assign(inside, nameStart, i - nameStart);
  if (tag.Name.empty()) return false;
  // Counts the attributes of this tag. Entries left from the previous tag are overwritten, which
  // reuses their strings from row to row.
  size_t used = 0;
  tag.Empty = false;
  for (;;) {
    while (i < inside.size() && std::strchr(" \t\r\n", inside[i]) != nullptr) ++i;
    if (i == inside.size()) break;
    // A slash marks an empty element only as the very last character; elsewhere it fails below,
    // where a name is expected.
    if (inside[i] == '/' && i + 1 == inside.size() && !tag.Closing) {
      tag.Empty = true;
      break;
    }
    // After the name of a closing tag nothing but blanks may follow.
    if (tag.Closing) return false;
    const size_t attributeStart = i;
    while (i < inside.size() && IsNameChar(inside[i])) ++i;
    if (i == attributeStart) return false;
    std::string name = inside.substr(attributeStart, i - attributeStart);
    while (i < inside.size() && std::strchr(" \t\r\n", inside[i]) != nullptr) ++i;
    if (i == inside.size() || inside[i] != '=') return false;
    ++i;
    while (i < inside.size() && std::strchr(" \t\r\n", inside[i]) != nullptr) ++i;
    if (i == inside.size() || (inside[i] != '"' && inside[i] != '\'')) return false;
    const char quote = inside[i++];
    // The value ends at the quote that opened it, so the other kind may stand inside. It is kept
    // raw, for Unescape to resolve if the field is wanted.
    const size_t close = inside.find(quote, i);
    if (close == std::string::npos) return false;
    if (used == tag.Attributes.size()) tag.Attributes.emplace_back();
    tag.Attributes[used].first = std::move(name);
    tag.Attributes[used].second.assign(inside, i, close - i);
    ++used;
    i = close + 1;
  }
  // Drops what a longer tag before left over; without this, a tag would seem to carry the
  // attributes of an earlier row.
  tag.Attributes.resize(used);
  return true;
}

}  // namespace

TDataPacketRead ReadDataPacket(const std::string& path, std::span<const TDataPacketField> fields,
                               const std::function<void(const std::vector<std::string>&)>& onRow) {
  // Loaded starts false and is set at the very end, so every early return below reports a packet
  // that did not load.
  TDataPacketRead read;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return read;
  // Closes the file on every way out, also when onRow raises.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  std::unique_ptr<TQVEncrypt> decryptor;
  if (AnyCardData(fields)) decryptor = std::make_unique<TQVEncrypt>();
  // The keys are views of the field names, which must outlive the map. Of two fields with the same
  // name the first gets the value and the second stays empty.
  std::unordered_map<std::string_view, size_t> wanted;
  for (size_t i = 0; i < fields.size(); ++i) wanted.emplace(fields[i].Name, i);

  TPacketScanner scanner(file);
  if (scanner.StartsWith("\xEF\xBB\xBF")) scanner.Skip(3);  // a UTF-8 byte-order mark
  std::vector<std::string> elements;  // the open elements, outermost first
  std::vector<std::string> values(fields.size());
  std::string inside;
  std::string text;
  std::string value;
  TTag tag;
  bool rootSeen = false;
  for (;;) {
    if (!scanner.Text(text)) {
      // Only blanks may follow the document.
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) return read;
      break;
    }
    if (elements.size() == 3 && elements[0] == "DATAPACKET" && elements[1] == "RESULT" && elements[2] == "SUCCESS") {
      if (!Unescape(text, value)) return read;
      // Appended, because a comment or CDATA section can split the text into pieces.
      read.Success += value;
    } else if (elements.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos) {
      return read;
    }
    // Text has skipped the "<", so the tests from here on look at what follows it.
    if (scanner.StartsWith("?")) {
      // Quotes are not respected here or in comments, where a lone apostrophe would otherwise hide
      // the end.
      if (!scanner.Until("?>", false, inside)) return read;
      continue;
    }
    // Comments and CDATA are tried before the bare "!" below, which would match them as well.
    if (scanner.StartsWith("!--")) {
      if (!scanner.Until("-->", false, inside)) return read;
      continue;
    }
    if (scanner.StartsWith("![CDATA[")) {
      scanner.Skip(8);
      if (!scanner.Until("]]>", false, inside) || elements.empty()) return read;
      if (elements.size() == 3 && elements[2] == "SUCCESS") read.Success += inside;
      continue;
    }
    if (scanner.StartsWith("!")) {
      // Other declarations, such as a document type, are accepted outside the elements only.
      if (!elements.empty() || !scanner.Until(">", true, inside)) return read;
      continue;
    }
    if (!scanner.Until(">", true, inside) || !ParseTag(inside, tag)) return read;
    if (tag.Closing) {
      // A closing tag must name the innermost open element.
      if (elements.empty() || elements.back() != tag.Name) return read;
      elements.pop_back();
      continue;
    }
    if (elements.empty()) {
      if (rootSeen) return read;  // a second root
      rootSeen = true;
    }
    // A row is complete at its opening tag, since its values are attributes. A ROW anywhere else
    // is treated as an ordinary element.
    if (tag.Name == "ROW" && elements.size() == 2 && elements[0] == "DATAPACKET" && elements[1] == "ROWDATA") {
      // The same strings serve every row; uncleared, a missing attribute would show the previous
      // row's value.
      for (auto& v : values) v.clear();
      for (const auto& [name, raw] : tag.Attributes) {
        const auto found = wanted.find(name);
        if (found == wanted.end()) continue;
        std::string& target = values[found->second];
        if (!Unescape(raw, target)) return read;
        if (fields[found->second].CardData && !target.empty()) target = decryptor->DecryptString(target);
      }
      // The callback sees the shared vector, which the next row overwrites, so it must copy what
      // it wants to keep.
      onRow(values);
      ++read.Rows;
    }
    // An empty element has no closing tag to wait for, so it is not put on the stack.
    if (!tag.Empty) elements.push_back(tag.Name);
  }
  // An empty file has no root, and a file cut off between tags leaves elements open; neither
  // counts as loaded.
  read.Loaded = rootSeen && elements.empty();
  return read;
}

}  // namespace quorlen

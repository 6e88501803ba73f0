/*
 * Turns report rows into comma-separated text and back, one row at a time. One parser, ReadRow,
 * serves both the open file and a single line of text through two small character sources that can
 * step back by one character. The writer builds each line with JoinReportLine, the parser's
 * counterpart, and owns its temporary file until Finish passes it to the caller.
 */
#include "terminal/reports/report_file_reader.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "common/base/qv_exception.h"

namespace quorlen {

namespace {

// Reads one row from `next`, a source of characters (EOF at the end). False
// when the source ended before any character of a row.
template <typename Next>
bool ReadRow(Next next, std::vector<std::string>& fields) {
  fields.clear();
  int c = next();
  while (c == '\r' || c == '\n') c = next();
  if (c == EOF) return false;
  std::string field;
  bool quoted = false;
  bool fieldStart = true;
  for (;; c = next()) {
    if (quoted) {
      if (c == EOF) break;
      if (c != '"') {
        field += static_cast<char>(c);
        continue;
      }
      // The character after a quote decides its meaning: "a""b" gives a"b, while anything but a
      // second quote ends the quoted part and is handled below like unquoted text.
      const int after = next();
      if (after == '"') {
        field += '"';
        continue;
      }
      quoted = false;
      c = after;
    }
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      // A CR takes a following LF with it. Any other character already belongs to the next row and
      // is put back.
      const int after = next();
      if (after != '\n' && after != EOF) next.Unget();
      break;
    }
    if (c == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has no specified content, so it is cleared before reuse.
      field.clear();
      fieldStart = true;
      continue;
    }
    // A quote opens a quoted part only as the field's first character; in 5"x it is plain text.
    if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    field += static_cast<char>(c);
  }
  // The last field has no comma after it, so "a," gives two fields, the second one empty.
  fields.push_back(std::move(field));
  return true;
}

struct StreamSource {
  std::istream& in;
  int operator()() { return in.get(); }
  void Unget() { in.unget(); }
};

struct TextSource {
  const std::string& text;
  size_t at = 0;
  // The cast keeps a byte of 0xFF apart from EOF. The position moves on at the end too, so that
  // Unget undoes any read.
  int operator()() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : (++at, EOF); }
  void Unget() { --at; }
};

}  // namespace

void TReportFileReader::Open(const std::string& path) {
  Close();
  file_.open(path, std::ios::binary);
  if (!file_.is_open()) throw EQuorlenError("Cannot open the report file " + path);
}

void TReportFileReader::Close() {
  if (file_.is_open()) file_.close();
  file_.clear();
}

bool TReportFileReader::Next(std::vector<std::string>& fields) {
  if (!file_.is_open()) return false;
  const bool read = ReadRow(StreamSource{file_}, fields);
  // Reading at the end sets failbit along with eofbit. Only eofbit is kept, which Position tests
  // for.
  if (file_.eof()) file_.clear(std::ios::eofbit);
  return read;
}

uint64_t TReportFileReader::Position() {
  if (!file_.is_open()) return 0;
  // tellg fails on a stream at its end, so the state is cleared first and the file's length is
  // given.
  if (file_.eof()) {
    file_.clear();
    file_.seekg(0, std::ios::end);
  }
  return static_cast<uint64_t>(file_.tellg());
}

void TReportFileReader::Seek(uint64_t position) {
  if (!file_.is_open()) return;
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(position));
}

std::vector<std::string> SplitReportLine(const std::string& line) {
  std::vector<std::string> fields;
  if (!ReadRow(TextSource{line}, fields)) fields.assign(1, std::string());
  return fields;
}

std::string JoinReportLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

TReportFileWriter::TReportFileWriter() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  if (name.back() != '/') name += '/';
  name += "ORVXXXXXX.tmp";
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) throw EQuorlenError("Cannot create a report file in " + name.substr(0, name.rfind('/')));
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    close(fd);
    unlink(name.c_str());
    throw EQuorlenError("Cannot create a report file " + name);
  }
  path_ = name;
}

TReportFileWriter::~TReportFileWriter() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  unlink(path_.c_str());
}

void TReportFileWriter::WriteRow(const std::vector<std::string>& fields) {
  const std::string line = JoinReportLine(fields) + "\r\n";
  if (file_ == nullptr || std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
    throw EQuorlenError("Cannot write the report file " + path_);
  }
}

std::string TReportFileWriter::Finish() {
  if (file_ == nullptr) return path_;
  std::FILE* file = file_;
  // From here on the destructor neither closes nor deletes the file.
  file_ = nullptr;
  // The error flag is read before fclose, which ends the stream's life; fclose itself can still
  // fail when it flushes the last rows.
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    unlink(path_.c_str());
    throw EQuorlenError("Cannot write the report file " + path_);
  }
  return path_;
}

}  // namespace quorlen

#include "terminal/reports/report_file_reader.h"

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
      const int after = next();
      if (after != '\n' && after != EOF) next.Unget();
      break;
    }
    if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      fieldStart = true;
      continue;
    }
    if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    field += static_cast<char>(c);
  }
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
  if (file_.eof()) file_.clear(std::ios::eofbit);
  return read;
}

uint64_t TReportFileReader::Position() {
  if (!file_.is_open()) return 0;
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

}  // namespace quorlen

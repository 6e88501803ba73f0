#pragma once
// The reader and the writer of the report files: the comma-separated temporary files that the
// report lists write for the page reports. One row per line, ended by CR LF (a
// bare LF or CR is taken as well); fields separated by commas; a field that
// holds a comma, a double quote or a line break stands in double quotes with
// its inner quotes doubled. Rows are read one at a time, and a reader can go
// back to any row whose position it gave, so a report can be read more than
// once without being held in memory.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace quorlen {

class TReportFileReader {
 public:
  // Raises EQuorlenError when the file cannot be opened.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_.is_open(); }

  // The next row's fields; false at the end of the file. Empty lines are
  // skipped.
  bool Next(std::vector<std::string>& fields);
  // Where the next row starts, for Seek.
  uint64_t Position();
  void Seek(uint64_t position);

 private:
  std::ifstream file_;
};

// The fields of one row as text (its line end not included), read as above.
std::vector<std::string> SplitReportLine(const std::string& line);

// One row as text, its line end not included: the fields joined by commas,
// a field quoted only when it holds a comma, a double quote, a CR or an LF,
// so rows of ordinary texts are written exactly as they are.
std::string JoinReportLine(const std::vector<std::string>& fields);

// A new report file in the temporary folder ($TMPDIR, else /tmp) named "ORV",
// unique characters and ".tmp", created exclusively and readable by its owner
// only. Rows go to the file as they are written. Finish hands the file over
// by its full path, and the caller deletes it; a writer destroyed before
// Finish deletes its unfinished file.
class TReportFileWriter {
 public:
  // Raises EQuorlenError when the file cannot be created.
  TReportFileWriter();
  ~TReportFileWriter();
  TReportFileWriter(const TReportFileWriter&) = delete;
  TReportFileWriter& operator=(const TReportFileWriter&) = delete;

  // One row, ended by CR LF. Raises EQuorlenError on a write error.
  void WriteRow(const std::vector<std::string>& fields);
  // Closes the file and returns its full path. Raises EQuorlenError when the
  // file could not be written whole.
  std::string Finish();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// Writes `count` rows, row i of `rowFields(i)` (its fields as a vector of
// texts), to a new report file and returns its full path, as above.
template <typename RowFields>
std::string WriteReportFile(int count, RowFields rowFields) {
  TReportFileWriter file;
  for (int i = 0; i < count; ++i) file.WriteRow(rowFields(i));
  return file.Finish();
}

}  // namespace quorlen

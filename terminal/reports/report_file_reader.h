#pragma once
// The reader of the report files: the comma-separated temporary files that the
// report lists write for the page reports. One row per line, ended by CR LF (a
// bare LF or CR is taken as well); fields separated by commas; a field that
// holds a comma, a double quote or a line break stands in double quotes with
// its inner quotes doubled. Rows are read one at a time, and a reader can go
// back to any row whose position it gave, so a report can be read more than
// once without being held in memory.
#include <cstdint>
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

}  // namespace quorlen

#pragma once
// FennickCom's record files in C:\FZ: "SV_LOY_TRAN.dat", one line per
// completed loyalty transaction, and "VSKLOG.DAT", which nothing writes. Each
// line is appended by opening the file, writing at its end and closing it
// again, so other programs can read the file between lines. The file class
// also holds the texts the request header, the responses and the record line
// take from it: the local date and time and the masked account number.
//
// Results are 0 or an internal code: -1005 bad sharing code, -1006 bad access
// code, -1007 a file that cannot be opened (or no open file), -1011 a failed
// write or roll-over.
#include <cstddef>
#include <string>

namespace quorlen {

inline constexpr const char* kFzTranFile = "C:\\FZ\\SV_LOY_TRAN.dat";
inline constexpr const char* kFzLogFile = "C:\\FZ\\VSKLOG.DAT";

class CFZFiles {
 public:
  // Access codes: read, write, read and write.
  static constexpr int kRead = 501, kWrite = 502, kReadWrite = 503;
  // Sharing codes run from 551 (read) to 555 (read, write and delete); the
  // file system shares every file, so only the code is checked.
  static constexpr int kShareReadWrite = 554;
  // Seek: the end; any other value is the start.
  static constexpr int kEnd = 2;
  // ReadLastLine keeps lines of at most this many bytes, terminator included.
  static constexpr std::size_t kLastLineBuffer = 1024;

  virtual ~CFZFiles();
  CFZFiles(const CFZFiles&) = delete;
  CFZFiles& operator=(const CFZFiles&) = delete;

  // The file as the system names it ("C:\FZ\SV_LOY_TRAN.dat").
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Opens the file, creating it empty and readable by its owner only when it
  // is missing (the folder is never made). The access code is checked first;
  // an open file is closed before.
  int Open(int access, int sharing);
  // Writes the text without a terminator at the current position.
  int Write(const std::string& text);
  int Seek(int where);
  void Close();
  // Reads up to and including the next line feed into `line`, which keeps at
  // most `bufferSize` - 1 bytes of it (the rest of a longer line is read and
  // dropped). 0 for a line, -1 at the end of the file (`line` then holds what
  // came before it), -1007 without an open file.
  int ReadLine(std::string& line, std::size_t bufferSize);
  // From the start, the last line that ends in a line feed, line feed
  // included (empty when there is none); 0, or -1007 without an open file.
  int ReadLastLine(std::string& line);
  // Moves the file to "<full name>YYYYMMDD_<h*10000+m*100+s>" at the current
  // local time; the next append starts a new file. A file that is not there
  // has nothing to roll (0). A history name that is taken (a second roll-over
  // within the same second) is never replaced: -1011, and both files stay as
  // they were; so is a move that fails otherwise.
  int RollOver();

  // The local time as HHMMSS and the local date as YYYYMMDD.
  static std::string GetLocalTime();
  static std::string GetLocalDate();
  // Both from one reading of the clock.
  static void GetLocalDateTime(std::string& date, std::string& time);
  // Every character but the last four as 'X', unless the second already is one.
  static std::string XAccountNumber(const std::string& account);

 protected:
  explicit CFZFiles(std::string path) : path_(std::move(path)) {}
  // Open with read and write sharing, a seek to the end, the write and the
  // close: the first result that is not 0, or 0.
  int AppendLine(const std::string& text);

 private:
  std::string path_;
  int fd_ = -1;
};

class CFZTranFile : public CFZFiles {
 public:
  CFZTranFile() : CFZFiles(kFzTranFile) {}
  // The caller gives the whole line, line end included.
  int Append(const std::string& text) { return AppendLine(text); }
};

class CFZLogFile : public CFZFiles {
 public:
  CFZLogFile() : CFZFiles(kFzLogFile) {}
  int Append(const std::string& text) { return AppendLine(text); }
};

}  // namespace quorlen

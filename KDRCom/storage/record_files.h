#pragma once
// KdrCom's record files in C:\TWL: "CC_CHFile.dat" (credit card and check),
// "ADM_BALFile.dat" (batch and administrative) and "DC_TRANSFile.dat"
// (debit), one comma-separated record per CR LF line. KdrCom appends nothing
// to them: the host responses read the last records of the current batch,
// and the history roll-over moves them aside. CFiles also holds the small
// conversions of requests, responses and rows: card brand, masked account,
// hexadecimal text, the scrambling of a debit record's account, local date
// and time.
//
// Results are 0 or an internal code: -1005 bad sharing code, -1006 bad access
// code, -1007 a file that cannot be opened (or no open file). Every operation
// guards itself: a failure it catches goes to the error log under its own
// name and it returns as it always does.
#include <string>

namespace quorlen {

class CFiles {
 public:
  // Access codes: read, write, read and write.
  static constexpr int kRead = 501, kWrite = 502, kReadWrite = 503;
  // Sharing codes run from 551 to 555; the file system shares every file, so
  // only the code is checked. The responses let others read and write.
  static constexpr int kShareReadWrite = 554;
  // MoveFilePointer: the end; any other value is the start.
  static constexpr int kEnd = 2;

  virtual ~CFiles();
  CFiles(const CFiles&) = delete;
  CFiles& operator=(const CFiles&) = delete;

  // The file as the system names it ("C:\TWL\CC_CHFile.dat").
  const std::string& Path() const { return path_; }

  // Opens the file (created empty and readable by its owner only when
  // missing) and reads it whole. The access code is checked first.
  int OpenFile(int access, int sharing);
  // The end puts the read position on the last character before the final CR LF.
  int MoveFilePointer(int where);
  // The record in which the read position lies, walking backwards; the next
  // call gives the record before it, and -2 follows the first record.
  int GetRecordFromEnd(std::string& record);
  // The last record, wherever the read position is.
  int GetLastRecord(std::string& record);
  int CloseFile();
  // Moves the file to "<full name>YYYYMMDD_<h*10000+m*100+s>". A missing file
  // is no failure; a history name that is taken (a second roll-over within the
  // same second) is never replaced: the roll-over fails with -1007 and says so
  // in the error log, as does a move that fails otherwise.
  int CreateHistory();

  // Card brand of an account number: "VIS", "MAS", "AMX", "DIS", "DIN", "JCB" or "999".
  static std::string GetCCType(const std::string& account);
  static std::string XAccountNumber(const std::string& account);
  // Upper-case hexadecimal, with "0" in front up to `width` characters.
  static std::string IntToHex(unsigned value, int width);
  // Each character XORed with the record scramble key and written as two hex digits.
  static std::string BasicEncrypt(const std::string& text);
  // The local date as YYYYMMDD and the local time as hhmmss.
  static std::string GetLocalDateForTranFile();
  static std::string GetLocalTimeForTranFile();

 protected:
  explicit CFiles(std::string path) : path_(std::move(path)) {}

  // The field at `position` (the number of commas before it); empty when the
  // record has fewer commas. Failures are logged under `operation`.
  static std::string FieldFromRecord(const std::string& record, int position, const std::string& operation);

 private:
  std::string path_;
  int fd_ = -1;
  std::string contents_;  // the whole file as it was at the open
  int position_ = 0;      // read position in the contents, walking backwards
};

// Where a record file keeps the figures of the current batch: the number of
// commas before each field.
struct TBatchRecordLayout {
  const char* ClassName;  // failures are logged as "<ClassName>::<reader>"
  int Verbiage;
  int ItemNo;
  int BatchNo;
  int BatchAmt;
  int TransTime;
  int TransAmt;
};

inline constexpr TBatchRecordLayout kCardRecordLayout{"CC_CHTranFile", 5, 6, 7, 8, 10, 13};
inline constexpr TBatchRecordLayout kDebitRecordLayout{"CDC_TRANSFile", 4, 5, 6, 7, 9, 11};

// The field readers of a record file with the batch figures; each gives the
// field with the blanks around it.
template <const TBatchRecordLayout& Layout>
class TBatchRecordFile : public CFiles {
 public:
  static std::string GetVerbiageFromRecord(const std::string& record) {
    return Field(record, Layout.Verbiage, "GetVerbiageFromRecord");
  }
  static std::string GetItemNoFromRecord(const std::string& record) {
    return Field(record, Layout.ItemNo, "GetItemNoFromRecord");
  }
  static std::string GetBatchNoFromRecord(const std::string& record) {
    return Field(record, Layout.BatchNo, "GetBatchNoFromRecord");
  }
  static std::string GetBatchAmtFromRecord(const std::string& record) {
    return Field(record, Layout.BatchAmt, "GetBatchAmtFromRecord");
  }
  static std::string GetTransTimeFromRecord(const std::string& record) {
    return Field(record, Layout.TransTime, "GetTransTimeFromRecord");
  }
  static std::string GetTransAmtFromRecord(const std::string& record) {
    return Field(record, Layout.TransAmt, "GetTransAmtFromRecord");
  }

 protected:
  explicit TBatchRecordFile(std::string path) : CFiles(std::move(path)) {}
  static std::string Field(const std::string& record, int position, const char* reader) {
    return FieldFromRecord(record, position, std::string(Layout.ClassName) + "::" + reader);
  }
};

class CC_CHTranFile : public TBatchRecordFile<kCardRecordLayout> {
 public:
  CC_CHTranFile();
  // The type name (position 1) without one trailing blank ("CC Return").
  static std::string GetTransTypeFromRecord(const std::string& record);
};

class CADM_BALTranFile : public CFiles {
 public:
  CADM_BALTranFile();
};

class CDC_TRANSFile : public TBatchRecordFile<kDebitRecordLayout> {
 public:
  CDC_TRANSFile();
};

}  // namespace quorlen

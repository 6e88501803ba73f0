#pragma once
// The one object through which request processing reads and answers a request
// of any format: it picks the format from the request's file name, forwards
// every operation to it and writes one audit entry per answered transaction.
#include <memory>
#include <string>

#include "server/core/qv_tran.h"
#include "server/intake/request.h"
#include "server/intake/request_file.h"

namespace quorlen {

// Format kinds, by the upper-cased extension of the request's file name.
enum TRequestFileKind : int {
  fkNone = 0,
  fkICVQV = 1,         // "REQ"
  fkReportQuery = 2,   // "QVXMLREQ"
  fkPCCharge = 3,      // "INP"
  fkXML = 4,           // "QVR"
};

class TQVTranFile {
 public:
  TQVTranFile() = default;
  TQVTranFile(const TQVTranFile&) = delete;
  TQVTranFile& operator=(const TQVTranFile&) = delete;

  // Creates the format object of the request's file name and loads the
  // request through it; false (nothing touched) when no format reads that
  // extension. Expects Clear after the previous request.
  bool Load(TRequest& request);
  int Count();
  bool GetTran(int index, TQVTran& tran);
  // The audit entry, then the format's answer for the record.
  // `lineKey`: the line's key, RequestLineOf (TRequestFile::AnswersLine).
  void AddAnswer(TQVTran& tran, const std::string& lineKey = {});
  // True whenever a format object exists, whatever the format's own result.
  bool Finish(TRequest& request);
  void Clear();
  // The request line (call_journal.h) of transaction `index`; empty for a
  // request that no file holds.
  std::string RequestLineOf(int index) const;
  // The format's StopBeforeNextLine and TakeUnkeptLines (request_file.h).
  const char* StopBeforeNextLine() const;
  std::vector<TUnkeptLine> TakeUnkeptLines();
  // The format's JournalWithheldAnswers (request_file.h).
  void JournalWithheldAnswers();

  // The text after the last '.' of the file name part, upper-cased; empty without '.'.
  static std::string GetExtension(const std::string& fileName);
  static int GetFileKind(const std::string& fileName);
  // The hold file a request file of a transaction format is taken into
  // (beside it, its base name and the format's hold extension); empty for
  // any other file.
  static std::string HoldPathOf(const std::string& requestPath);

  // What a hold file of a transaction format tells of its request; false for
  // any other file. Raises when the files cannot be read, and
  // EKeyUnavailable when the card-data key is not to be had to read the hold.
  static bool DescribeHeldRequest(const std::string& holdPath, THeldRequest& held);
  // What a whole answer left under its ready name (ReadyAnswerPath) tells of
  // its request, with its hold when that is still there; false for any other
  // file. Raises when the files cannot be read.
  static bool DescribeReadyAnswer(const std::string& readyPath, THeldRequest& held);

 private:
  std::string AuditLocation(const TQVTran& tran) const;

  std::unique_ptr<TRequestFile> format_;
};

}  // namespace quorlen

/*
 * Runs one fuzz input through the request readers and aborts when the reply breaks the answering
 * rules. PrepareFuzzRoot has to come first: it sets up the folder, settings, rows and audit log
 * that the readers then work with. Both answering functions take the same path: empty the event
 * log, wrap the bytes in a request tied to a recording connection, load, read and answer each
 * transaction, finish, and judge what the connection recorded.
 */
#include "tests/fuzz/fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/ou_reg.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/request.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen::fuzzing {

namespace {

constexpr char kEOT = '\x04';

// For the life of the process; removed when it ends.
const testing::TempRoot& Root() {
  // Built on the first call. A run ended by Fail leaves the folder behind, since std::abort runs
  // no static destructors.
  static const testing::TempRoot root;
  return root;
}

std::string EventLogFile() { return Root().File("events.log"); }

// The listener's side of the connection: counts the replies and keeps them.
class TRecordingConnection : public TRequestConnection {
 public:
  bool Connected() const override { return true; }
  // Appends, so a second reply does not hide the first: `writes` becomes 2 and both texts stay in
  // `written` for the failure message.
  void Write(const std::string& bytes) override {
    ++writes;
    written += bytes;
  }
  int writes = 0;
  std::string written;
};

[[noreturn]] void Fail(const char* what, const std::string& reply) {
  std::fprintf(stderr, "request not answered as the readers answer: %s\nreply: %s\n", what, reply.c_str());
  std::abort();
}

// The two line formats count a mark only at the start of the reply or of a line, so "NOT CAPTURED"
// is no approval, while the XML element counts wherever it stands.
bool Approves(const std::string& reply, TApprovalMark mark) {
  switch (mark) {
    case TApprovalMark::CommaSeparated:
      return reply.rfind("\"Y", 0) == 0 || reply.find("\n\"Y") != std::string::npos;
    case TApprovalMark::XML:
      return reply.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
    case TApprovalMark::FixedRecord:
      return reply.rfind("CAPTURED", 0) == 0 || reply.find("\nCAPTURED") != std::string::npos;
  }
  return false;
}

void CheckReply(const TRecordingConnection& connection, TApprovalMark mark) {
  if (connection.writes != 1) Fail("not exactly one reply", connection.written);
  // The empty test goes first because back() on an empty string is undefined.
  if (connection.written.empty() || connection.written.back() != kEOT) Fail("no EOT at the end", connection.written);
  if (Approves(connection.written, mark)) Fail("approved without processing", connection.written);
}

// Each input's audit entries replace the last input's, so the file stays small.
void EmptyEventLog() {
  if (::truncate(EventLogFile().c_str(), 0) != 0) {
    // Not there yet: the first entry makes it.
  }
}

std::shared_ptr<TRecordingConnection> Connection() { return std::make_shared<TRecordingConnection>(); }

TRequest IPRequest(const uint8_t* data, std::size_t size, const std::shared_ptr<TRecordingConnection>& connection) {
  // The size is passed along, so NUL bytes inside the input reach the reader instead of ending the
  // text.
  return TRequest(TRequest::kIPRequest, "", "127.0.0.1", std::string(reinterpret_cast<const char*>(data), size),
                  connection);
}

// The rows differ only in merchant and amount; item 012 and batch 3 are the same in both.
void StoreRow(TQVDatabase& database, const std::string& merchant, const std::string& cents) {
  TQVTransactionValues row;
  row.QVPROCESSOR = "1";
  row.TRANTYPE = "1";
  row.ACCOUNT = "4111111111111111";
  row.ACCOUNTX = "XXXXXXXXXXXX1111";
  row.EXPYYMM = "2712";
  row.ITEMNO = "012";
  row.BATCHNO = "3";
  row.AMT = cents;
  row.APPROVALCODE = "AP12";
  row.MERCHANTID = merchant;
  database.InsertTransaction(row);
}

}  // namespace

void PrepareFuzzRoot() {
  (void)Root();
  // Constructed after the root, so it is destroyed before it.
  static const testing::NewInstallationKeyService keyService;
  ::setenv("TZ", "UTC", 1);
  ::setenv(kEventLogFileVariable, EventLogFile().c_str(), 1);
  SetTraceSink({});

  TOUReg reg;
  reg.RootKey = hkey_LOCAL_MACHINE;
  reg.SetKey("SOFTWARE\\Quorlen");
  reg.OpenKey(true);
  reg.WriteString("INSTALLDIR", "C:\\Quorlen");
  ForceDirectories(MapPath("C:\\Quorlen\\History"));
  TVSKKDRini merchants;
  merchants.AddMerchant("000000000001", "213500", "C:\\Quorlen\\LocalTran", "R");
  merchants.Save();
  TQVDatabase database;
  database.VerifyAndUpgrade();
  StoreRow(database, "000000000001", "-1234");
  // This merchant is not among the settings saved above; only its row exists.
  StoreRow(database, "000000000002", "5000");

  // Static because SetSysEventLog is given its address, which must stay valid after this function
  // returns.
  static TSysEventLog audit("Quorlen Server");
  SetSysEventLog(&audit);
}

void AnswerWithFormat(std::unique_ptr<TRequestFile> format, const uint8_t* data, std::size_t size,
                      TApprovalMark mark) {
  EmptyEventLog();
  const auto connection = Connection();
  TRequest request = IPRequest(data, size, connection);
  // A refused load skips Finish, yet the reply is still checked, so Load itself must have
  // answered.
  if (format->Load(request)) {
    // One object serves all transactions: whatever GetTran leaves unset carries over from the one
    // before.
    TQVTran tran;
    for (int i = 0; i < format->Count(); ++i) {
      if (!format->GetTran(i, tran)) continue;
      TRequestFile::AuditAnswer(tran, request.GetClientAddress());
      format->AddTransactionResultToAnswerFile(tran);
    }
    format->Finish(request);
  }
  CheckReply(*connection, mark);
}

void AnswerAsTheListenerHandsItOver(const uint8_t* data, std::size_t size) {
  EmptyEventLog();
  const auto connection = Connection();
  TRequest request = IPRequest(data, size, connection);
  TQVTranFile file;
  if (file.Load(request)) {
    TQVTran tran;
    for (int i = 0; i < file.Count(); ++i) {
      if (!file.GetTran(i, tran)) continue;
      file.AddAnswer(tran);
    }
    file.Finish(request);
  }
  // Runs before the check, so anything it wrote to the connection would count as a reply too.
  file.Clear();
  const std::string extension = TQVTranFile::GetExtension(request.GetFileName());
  // The extension tells which approval mark to look for: QVR means XML, INP the fixed record, and
  // any other the comma-separated line.
  CheckReply(*connection, extension == "QVR"   ? TApprovalMark::XML
                          : extension == "INP" ? TApprovalMark::FixedRecord
                                               : TApprovalMark::CommaSeparated);
}

}  // namespace quorlen::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorlen::fuzzing::PrepareFuzzRoot();
  return 0;
}

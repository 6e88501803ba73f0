#pragma once
// The request format of plain text lines: one transaction per line, fields
// separated by commas, the first field a request code of the ICVerify, QV or
// gift family (request_codes.h). File requests are ".req" files (hold ".hld",
// answer ".ans"); an IP request is one text received over TCP, whose lines
// are the request's lines as a file's are.
#include <string>
#include <vector>

#include "server/intake/request_file.h"

namespace quorlen {

class TICVQVRequestFile : public TRequestFile {
 public:
  static constexpr std::size_t kMinimumFields = 25;

  TICVQVRequestFile() = default;

  bool Load(TRequest& request) override;
  // Appends the record's answer; a declined line of the offline request
  // ("OFFLINE" in any case) or of another replay of the server's own also
  // goes, encrypted, into its ".err" file, unless the processor may have
  // acted on it (KeepReplayLine).
  void AddTransactionResultToAnswerFile(TQVTran& tran) override;
  // Writes the answer file (or sends the reply); always true.
  bool Finish(TRequest& request) override;
  int Count() override;
  // Parses line `index` and fills the record. True also for an unrecognized
  // code and the report codes (the record then carries the answer). False
  // when the line cannot be read, or a field of it holds a control
  // character; that line is then answered declined and audited here.
  bool GetTran(int index, TQVTran& tran) override;
  // Field 0 of the line parsed last.
  std::string DebugTestTransaction(int index) override;
  const TRequestFileProtocol* Protocol() const override;
  const char* StopBeforeNextLine() const override;
  std::vector<TUnkeptLine> TakeUnkeptLines() override;
  int CountRequestTransactions(const std::string& requestText) override;
  int CountJournalAnswers(const std::string& journal) override;
  // None for a request with a report or an administrative line: their
  // answers run over lines of host text that cannot be told from answers.
  std::string AnswerFromJournal(const std::string& journal) override;

  // The fields of the line parsed last.
  const std::vector<std::string>& Fields() const { return fields_; }

  // Splits one request line into its fields (at least kMinimumFields).
  static std::vector<std::string> SplitLine(const std::string& line);

 private:
  bool LoadHldFile();
  // The request's lines as the hold file's text gives them: up to a NUL, an
  // encrypted line decrypted in memory (ClearRequestLine), no blank line, at
  // least one line.
  void TakeRequestLines(std::string text);
  bool ParseFile(int index, TQVTran& tran);
  // A line that is not read is answered declined with why, and audited.
  void AnswerUnread(TQVTran& tran, const std::string& why);
  void CompleteTran(TQVTran& tran);
  // The request line as it may be echoed: account masked, no track, CVV2 or PIN block.
  std::string ShowableRequestLine(const std::string& line) const;
  // A declined line of a replay: into its ".err" file when the processor
  // never acted on it, else named to the owner and left with its row
  // (replay_line_places.h).
  void KeepReplayLine(const TQVTran& tran);
  void AppendToErrorFile(const std::string& line);
  bool IsIPRequest() const { return baseName_ == "qviptemp"; }

  std::vector<std::string> fields_;
  // Replay lines the ".err" file could not take.
  std::vector<TUnkeptLine> unkept_;
};

}  // namespace quorlen

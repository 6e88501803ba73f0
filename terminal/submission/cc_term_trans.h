#pragma once
// The terminal's request-file writer: the one road by which a transaction, a
// settlement or a query reaches the processing server. One object serves one
// submission and reads the settings as they are on disk when it is made. It
// quotes the fields of a request line, finds the folder and a free name,
// starts the server in local mode when it is not running, and writes the
// file whole; the caller then waits for the answer path it was given
// (WaitForAnswerFile).
//
// A request that carries card or check data (".req", ".qvr") is written as
// its text encrypted under the card-data key, one line and CR LF, the layout
// the server keeps its held requests in; a query (".QVXMLREQ") stays clear.
// A name is used only while none of its request, hold and answer files (nor
// the server's answer in progress) exists, so no pending request is replaced
// and no answer left by an earlier request is taken for the new one.
#include <memory>
#include <string>

#include "terminal/submission/submission_services.h"

namespace quorlen {

class TVSKKDRini;
struct TRequestKind;

class TCCTermTrans {
 public:
  static constexpr int kMaxNameSuffix = 1000;

  explicit TCCTermTrans(TSubmissionServices services = DefaultSubmissionServices());
  ~TCCTermTrans();
  TCCTermTrans(const TCCTermTrans&) = delete;
  TCCTermTrans& operator=(const TCCTermTrans&) = delete;

  // The text in double quotes, a double quote inside it doubled as the
  // server's reader takes it. A text holding CR or LF would end the line:
  // raises "Invalid character in request field".
  static std::string Quote(const std::string& text);

  // Writes the request file and gives the path of its answer file, the same
  // name with the answer extension (both given without the dot). Folder: in
  // local mode the local one (after starting the server program when it is
  // not running), otherwise [DIRECTORIES] TRANSACTIONDIR. Name: the base
  // name, then "_1" to "_1000". Raises EQuorlenError, writing nothing, when
  // the folder is missing, no name is free ("No free request file name in "
  // and the folder), the request cannot be encrypted or the file cannot be
  // written.
  std::string WriteRequestFile(const std::string& requestText, const std::string& requestExtension,
                               const std::string& answerExtension);

  // The computer's name ("CC" when it cannot be had), then "_hhnnss" of now.
  static std::string MakeBaseFileName();
  // The installation folder's "LocalTran", created when missing; when it
  // cannot be, the warning "Error creating local transaction folder" (title
  // "Error") is shown and the path is still given. The process's working
  // folder is never changed.
  static std::string GetLocalTranFolder();

  TVSKKDRini& Settings() { return *settings_; }

 private:
  void StartServerProgram();
  std::string RequestFolder();
  static std::string RequestContent(const std::string& text, const TRequestKind& kind);
  static bool NameInUse(const std::string& folder, const std::string& name, const std::string& requestExtension,
                        const std::string& answerExtension, const TRequestKind& kind);

  std::unique_ptr<TVSKKDRini> settings_;
  TSubmissionServices services_;
};

}  // namespace quorlen

#pragma once
// The base of every request format. A format object serves exactly one
// request: it takes the request into its hold state, hands out its
// transactions one by one, collects one answer per answered transaction and
// finishes the request by writing the answer (a file request) or sending it
// back (an IP request).
#include <string>
#include <vector>

#include "server/core/qv_tran.h"
#include "server/intake/request.h"

namespace quorlen {

class TRequestFile {
 public:
  TRequestFile() = default;
  virtual ~TRequestFile() = default;
  TRequestFile(const TRequestFile&) = delete;
  TRequestFile& operator=(const TRequestFile&) = delete;

  // The calling order every format relies on: Load once; then for each index
  // below Count, GetTran and, only when it gave true, the processing and
  // AddTransactionResultToAnswerFile; then Finish once.
  virtual bool Load(TRequest& request);
  virtual void AddTransactionResultToAnswerFile(TQVTran& tran);
  virtual bool Finish(TRequest& request);
  virtual int Count();
  virtual bool GetTran(int index, TQVTran& tran);
  // The type text of transaction `index` as the request carries it.
  virtual std::string DebugTestTransaction(int index);

  int GetRequestKind() const { return requestKind_; }
  std::string GetClientAddress() const { return clientAddress_; }
  std::string GetBaseName() const { return baseName_; }
  // With its final separator.
  std::string GetFolder() const { return folder_; }

  // Folder = everything up to and including the last separator ('/' or '\');
  // base name = the file name part up to its last '.'. A file name without
  // '.' leaves the base name as it was.
  void SetFileName(const std::string& path);

 protected:
  // Folder, base name and the given extension (".hld", ".qvh", ...), as a
  // path on this machine.
  std::string SiblingPath(const std::string& extension) const;

  // The steps of the file protocol that every file format shares. Each
  // raises on an operating-system failure, so that the format traces it
  // under its own step name.
  //
  // Deletes an old file of the hold name, then renames the request file to it.
  [[nodiscard]] bool RenameToHold(const std::string& requestPath, const std::string& holdPath) const;
  // Deletes a file if it is there; true when it is gone afterwards.
  static bool DeleteIfPresent(const std::string& path);
  // Writes the whole file (an old file of that name deleted first).
  static void WriteWhole(const std::string& path, const std::string& bytes);
  // Writes `content` over a file's old bytes in place, so that the request's
  // card data does not stay on the disk, and cuts the file to its length.
  static void OverwriteInPlace(const std::string& path, const std::string& content);
  // Deletes an old answer and renames the temporary answer into place; false
  // when the rename fails.
  [[nodiscard]] static bool RenameIntoPlace(const std::string& temporaryPath,
                                            const std::string& answerPath);

  int requestKind_ = 0;
  std::string baseName_;
  std::string folder_;
  std::string clientAddress_;
  std::vector<std::string> requestLines_;
  std::vector<std::string> answerLines_;
};

}  // namespace quorlen

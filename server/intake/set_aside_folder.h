#pragma once
// Files the server does not process are not deleted, since nobody can tell
// what they were worth: they are moved into one dated folder below "History"
// that only the server's user may open (0700), each file 0600. What may hold
// card numbers (requests and hold files) is kept there encrypted under the
// card-data key, the whole request as one line (held_request_cipher.h), so
// "QorlnSrv /DECRYPT <file>" shows it to the operator; answers carry masked
// numbers only and are kept as they are. A link is moved as a link and never
// followed.
#include <string>

namespace quorlen {

class TSetAsideFolder {
 public:
  enum class TContent { Request, Answer };

  // The folder is "<history>/<label> yyyy-mm-dd hh-nn-ss", made at the first
  // move (and at the next one, should it have been cleared away).
  TSetAsideFolder(std::string historyFolder, std::string label);

  // Moves the file (or link) aside and gives its new path; a name already
  // taken there gets " (2)", " (3)", ... before its extension. Raises when it
  // cannot; the file then stays where it was. `name`: the name it is kept
  // under there (empty: its own).
  std::string Move(const std::string& path, TContent content, const std::string& name = {});

  // Empty until something was moved.
  const std::string& Path() const { return path_; }

 private:
  void MakeFolder();
  std::string FreeName(const std::string& name) const;

  std::string historyFolder_;
  std::string label_;
  std::string path_;
};

}  // namespace quorlen

#pragma once
// Files the server does not process are not deleted, since nobody can tell
// what they were worth: they are moved into one dated folder below "History"
// that only the server's user may open (0700), each file 0600. What may hold
// card numbers (requests and hold files) is kept there encrypted under the
// card-data key, the whole request as one line (held_request_cipher.h), or a
// piece a line for a file larger than any request (kept_in_pieces.h), so
// "QorlnSrv /DECRYPT <file>" shows it to the operator; answers carry masked
// numbers only and are kept as they are. A file of another user (a member of
// the group) that is kept as it is, is copied into one of the server's own,
// which no member can open. A link is moved as a link and never followed.
//
// A file larger than any request leaves its folder first, under its kept
// name and ".taken" in the set-aside folder, and is kept encrypted from there
// (kept_in_pieces.h): a stop at any step of that leaves it, or its
// unfinished copy, in the set-aside folder, where the next start finishes it
// (FinishKeepingLeftByAStop).
#include <string>

#include "server/intake/kept_in_pieces.h"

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
  // under there (empty: its own). `pieces` (when given) tells what was done
  // with a request larger than any request can be (size 0: none such).
  std::string Move(const std::string& path, TContent content, const std::string& name = {},
                   TKeptInPieces* pieces = nullptr);

  // Empty until something was moved.
  const std::string& Path() const { return path_; }

 private:
  void MakeFolder();
  std::string FreeName(const std::string& name) const;

  std::string historyFolder_;
  std::string label_;
  std::string path_;
};

// The name a file larger than any request has while it is kept.
inline constexpr const char* kTakenToKeep = ".taken";
// The step where such a file has left its folder, for a test to stop at.
inline constexpr const char* kKeptTaken = "kept-taken";

// At a start, in every dated folder below `historyFolder`: a file a stop
// left taken to be kept is kept encrypted and removed (one whose copy is
// whole already is written over and removed), and an unfinished copy of one
// still in its transaction folder is removed, and so is a copy a stop cut
// short before it took its name (every copy is made whole under a temporary
// name first, so that no reader meets one half written); each traced. One that cannot
// be kept now (no key) stays, traced as an error, for the next start. Gives
// how many it finished.
int FinishKeepingLeftByAStop(const std::string& historyFolder);

}  // namespace quorlen

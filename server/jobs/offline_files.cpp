#include "server/jobs/offline_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/prompt.h"
#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/replay_folder.h"
#include "server/jobs/held_replays.h"
#include "server/processing/replay_answers.h"

namespace quorlen {

namespace {

constexpr const char* kCaption = "Quorlen Server";

std::string OfflineFileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NumberList(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

void Refuse(const std::string& operation, const std::string& warning, const std::string& trace) {
  TransactLog(true, 0, "ERROR: " + operation + "- " + trace);
  ShowWarning(warning, kCaption);
}

// A replay held under the name is finished before anything takes it; one
// that still waits for room keeps the name, and the owner is told.
bool HeldReplayFinished(const std::string& target) {
  if (FinishHeldReplay(target)) return true;
  ShowWarning("Error:  Unable to process offline file.  The last processing of " + target +
                  " waits for room on the disk to keep the lines it could not send; the file was not processed.  "
                  "Free room on the disk and process it again.",
              kCaption);
  return false;
}

}  // namespace

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a second link fails just
  // the same when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool DecodeOfflineFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    Refuse("DecodeOfflineFile", "Error:  Unable to read the offline file " + path + ".", "cannot read " + path);
    return false;
  }
  const TQVEncrypt cipher;
  std::vector<int> failed;
  const std::vector<std::string> lines = SplitTextLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    std::string clear;
    if (!TryClearRequestLine(lines[i], cipher, clear)) failed.push_back(static_cast<int>(i + 1));
  }
  if (failed.empty()) return true;
  const std::string which = (failed.size() == 1 ? "line " : "lines ") + NumberList(failed);
  Refuse("DecodeOfflineFile",
         "Error:  Unable to process offline file.  The " + which + " of " + path +
             " cannot be decrypted with the current encryption key.  The file was not processed.",
         "the " + which + " of " + path + " cannot be decrypted; the file was not processed");
  return false;
}

bool PrepareOfflineFileName(std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string name = OfflineFileName(path);
  std::string base = name;
  std::string extension;
  if (name.size() >= 4 && name[name.size() - 4] == '.') {
    base = name.substr(0, name.size() - 4);
    extension = name.substr(name.size() - 3);
  }
  if (UpperCase(extension) == "REQ") return true;
  // Found whatever the case of its name, as the system's files are.
  const std::string target = MapPath(JoinPath(folder, base + ".req"));
  // An ".err" file sent again where it lies, in "LocalTran", becomes a replay
  // there at once: no answer of the last replay of its name may stand.
  const bool replay = InLocalTran(target);
  if (replay && !HeldReplayFinished(target)) return false;
  if (replay) TakeBackAnswerBefore(target);
  if (FileExists(target)) {
    ShowWarning("Error:  Unable to process offline file.  To process the offline file the file must be renamed to " +
                    base + ".req and a file with that name already exists.",
                kCaption);
    return false;
  }
  if (!MoveFileNoReplace(path, target)) {
    Refuse("PrepareOfflineFileName", "Error:  Unable to rename the offline file " + path + " to " + target + ".",
           "cannot rename " + path + " to " + target + ": " + std::strerror(errno));
    return false;
  }
  if (replay) NoteOwnReplay(target);
  path = target;
  return true;
}

bool MoveIntoLocalTran(const std::string& path, const std::string& name) {
  const std::string folder = LocalTranFolder();
  ForceDirectories(folder);
  const std::string target = MapPath(JoinPath(folder, name));
  if (target == MapPath(path)) {  // it waits there already
    NoteOwnReplay(target);
    return true;
  }
  // The last replay of the name, held for want of room, is finished first,
  // and its answer, should it stand yet, taken back: this replay is no rest
  // of that one's request.
  if (!HeldReplayFinished(target)) return false;
  TakeBackAnswerBefore(target);
  // Noted before it can be taken, so that its answer is taken back too.
  const bool noted = IsOwnReplay(target);
  NoteOwnReplay(target);
  if (MoveFileNoReplace(path, target)) return true;
  if (!noted) ForgetOwnReplay(target);
  const std::string reason = errno == EEXIST ? std::string("a file of that name is waiting to be processed")
                                             : std::string(std::strerror(errno));
  Refuse("MoveOfflineFile",
         "Error:  Unable to move the offline file " + path + " to " + target + " (" + reason +
             ").  The file was not processed and has been left where it is.",
         "cannot move " + path + " to " + target + ": " + reason);
  return false;
}

}  // namespace quorlen

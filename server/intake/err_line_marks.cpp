#include "server/intake/err_line_marks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/fd_io.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/intake/folder_file_io.h"

namespace quorlen {

namespace {

// One line added: its key, and the file's size and identity before it.
struct TErrLineMark {
  std::string key;
  unsigned long long size = 0;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// The request file part of a line key (the place follows the last '-').
std::string FileOfKey(const std::string& key) { return key.substr(0, key.rfind('-')); }

// A line that is no mark (cut by a power cut while not yet synced) ends the
// marks: what follows it cannot be trusted either.
std::vector<TErrLineMark> ReadMarks(const std::string& path) {
  std::vector<TErrLineMark> marks;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return marks;
  std::istringstream lines(bytes);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TErrLineMark mark;
    if (!(fields >> mark.key >> mark.size >> mark.device >> mark.inode)) break;
    marks.push_back(mark);
  }
  return marks;
}

void WriteMarks(const std::string& path, const std::vector<TErrLineMark>& marks) {
  std::string bytes;
  for (const TErrLineMark& mark : marks) {
    bytes += mark.key + " " + std::to_string(mark.size) + " " + std::to_string(mark.device) + " " +
             std::to_string(mark.inode) + "\n";
  }
  if (!WriteFileAtomic(path, bytes)) {
    throw EQuorlenError("Cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

std::set<std::string> ErrLinesStanding(const std::string& errPath) {
  std::set<std::string> standing;
  struct stat st;
  if (::stat(errPath.c_str(), &st) != 0) return standing;
  const std::vector<TErrLineMark> marks = ReadMarks(ErrLineMarksPath(errPath));
  const auto ofFile = [&](const TErrLineMark& mark) {
    return mark.device == static_cast<unsigned long long>(st.st_dev) &&
           mark.inode == static_cast<unsigned long long>(st.st_ino);
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (!ofFile(marks[i])) continue;
    // Where the line ends: where the next line of the file begins, or the file's end.
    unsigned long long end = static_cast<unsigned long long>(st.st_size);
    for (std::size_t j = i + 1; j < marks.size(); ++j) {
      if (ofFile(marks[j])) {
        end = marks[j].size;
        break;
      }
    }
    if (end > marks[i].size) standing.insert(marks[i].key);
  }
  return standing;
}

std::string ErrLineMarksPath(const std::string& errPath) {
  const std::size_t dot = errPath.find_last_of('.');
  const std::size_t slash = errPath.find_last_of('/');
  const std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? errPath
                                                                                                  : errPath.substr(0, dot);
  return base + ".erm";
}

void AddErrLineOnce(const std::string& errPath, const std::string& lineKey, const std::string& text) {
  if (lineKey.empty()) {
    AppendFolderLine(errPath, text);
    return;
  }
  const std::string marksPath = ErrLineMarksPath(errPath);
  std::vector<TErrLineMark> marks = ReadMarks(marksPath);
  if (!marks.empty() && FileOfKey(marks.front().key) != FileOfKey(lineKey)) marks.clear();
  struct stat st;
  const int fd = OpenFolderFileToAppend(errPath, st);
  try {
    TErrLineMark mark{lineKey, static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
    for (auto it = marks.begin(); it != marks.end(); ++it) {
      if (it->key != lineKey) continue;
      // Only the very file noted, grown since: one the owner moved away and
      // a new one made is no file to cut.
      if (it->inode == mark.inode && it->device == mark.device && it->size <= mark.size) {
        if (it->size < mark.size && ::ftruncate(fd, static_cast<off_t>(it->size)) != 0) {
          throw EQuorlenError("Cannot cut back " + errPath + ": " + std::strerror(errno));
        }
        mark.size = it->size;
      }
      marks.erase(it, marks.end());
      break;
    }
    marks.push_back(mark);
    WriteMarks(marksPath, marks);
    TestStopPoint(kStepErrLineMarked);
    // Kept before the replay goes on: a power cut keeps the line where it is said to be.
    if (!WriteAll(fd, text + "\r\n") || ::fsync(fd) != 0) {
      throw EQuorlenError("Cannot append to " + errPath + ": " + std::strerror(errno));
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace quorlen

#include "server/intake/given_answers.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "server/intake/folder_file_io.h"

namespace quorlen {

namespace {

struct TGiven {
  bool placed = false;
  TFileIdentity identity;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// By answer path; an answer the point of sale took away is forgotten when next asked about.
std::unordered_map<std::string, TGiven>& Given() {
  static std::unordered_map<std::string, TGiven> given;
  return given;
}

}  // namespace

void TGivenAnswers::Promised(const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  Given()[answerPath] = TGiven{};
}

void TGivenAnswers::Placed(const std::string& answerPath) {
  struct stat st;
  const bool there = ::lstat(answerPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::lock_guard<std::mutex> guard(Lock());
  if (!there) {
    Given().erase(answerPath);
    return;
  }
  Given()[answerPath] = TGiven{true, {st.st_dev, st.st_ino, true}};
}

void TGivenAnswers::Dropped(const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  Given().erase(answerPath);
}

bool TGivenAnswers::Stands(const std::string& answerPath) {
  const std::lock_guard<std::mutex> guard(Lock());
  auto& given = Given();
  const auto it = given.find(answerPath);
  if (it == given.end()) return false;
  if (!it->second.placed || IsSameFolderFile(answerPath, it->second.identity)) return true;
  given.erase(it);
  return false;
}

void TGivenAnswers::ForgetAll() {
  const std::lock_guard<std::mutex> guard(Lock());
  Given().clear();
}

}  // namespace quorlen

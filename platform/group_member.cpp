/*
 * Answers membership in two stages: the account database is asked first, and the processes under
 * /proc are looked through when it gives no account for the user. The first stage has three
 * results, so that a plain no from the accounts stays final and apart from a user they do not
 * name. The second stage passes the text of each status file to StatusShowsMember, which works on
 * text alone. Nothing is kept between calls, so an answer is worked out afresh each time.
 */
#include "platform/group_member.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace quorlen {

namespace {

enum class TAccounts { Member, NotMember, NoAccount };

TAccounts AccountsShowMember(uid_t uid, gid_t group) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r reports a user without an entry as 0 with a null result, so the status alone would
  // not show it.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return TAccounts::NoAccount;
  if (entry.pw_gid == group) return TAccounts::Member;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // A user in 100 groups does not fit the 64 places: the call returns -1 and sets count to 100,
  // and the second call has room for them.
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) return TAccounts::NotMember;
  }
  // The search ends at count, as the places after it may still hold the 0 they were made with,
  // which is root's group.
  return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count ? TAccounts::Member
                                                                                            : TAccounts::NotMember;
}

// The numbers after "<name>:" in a status text.
std::vector<unsigned long> StatusNumbers(const std::string& status, const std::string& name) {
  std::vector<unsigned long> numbers;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon is part of the match, so a longer field name with the same beginning is passed
    // over.
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream words(line.substr(name.size() + 1));
    unsigned long number = 0;
    while (words >> number) numbers.push_back(number);
    break;
  }
  return numbers;
}

bool AProcessShowsMember(uid_t uid, gid_t group) {
  DIR* folder = ::opendir("/proc");
  if (folder == nullptr) return false;
  bool member = false;
  while (!member) {
    const dirent* item = ::readdir(folder);
    if (item == nullptr) break;
    if (!std::isdigit(static_cast<unsigned char>(item->d_name[0]))) continue;
    // Every process's status: the folder of one that changed its user
    // without a new program shows root as its owner, not the user.
    std::ifstream in(std::string("/proc/") + item->d_name + "/status");
    std::ostringstream text;
    text << in.rdbuf();
    // A process that ended since readdir gives an empty text, which shows no membership, and the
    // walk goes on.
    member = StatusShowsMember(text.str(), uid, group);
  }
  ::closedir(folder);
  return member;
}

}  // namespace

bool StatusShowsMember(const std::string& status, uid_t uid, gid_t group) {
  const std::vector<unsigned long> users = StatusNumbers(status, "Uid");
  const std::vector<unsigned long> groups = StatusNumbers(status, "Gid");
  const std::vector<unsigned long> extra = StatusNumbers(status, "Groups");
  // Real and effective user; effective group or a supplementary one.
  if (users.size() < 2 || users[0] != uid || users[1] != uid || groups.size() < 2) return false;
  return groups[1] == group || std::find(extra.begin(), extra.end(), group) != extra.end();
}

bool IsGroupMember(uid_t uid, gid_t group) {
  switch (AccountsShowMember(uid, group)) {
    case TAccounts::Member:
      return true;
    case TAccounts::NotMember:
      return false;
    case TAccounts::NoAccount:
      break;
  }
  return AProcessShowsMember(uid, group);
}

std::string UserText(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const std::string number = "user " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return number;
  // pw_name points into buffer, so the name is copied into the result before buffer goes.
  return number + " (" + entry.pw_name + ")";
}

}  // namespace quorlen

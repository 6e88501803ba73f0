#pragma once
// Whether a user belongs to a group, for a check of who may do what a
// member may do (drop a request file, use a service of the installation).
#include <sys/types.h>

#include <string>

namespace quorlen {

// Membership is the user's now, as the accounts say: true when they make
// `group` the user's own group or list the user in it (a member not yet
// logged in again can take the group with sg). A process's groups count only
// for a user no account names (one a service's sandbox made, or a numeric
// id), whom the accounts cannot know: a user taken out of the group stays
// out, whatever old session still holds it.
bool IsGroupMember(uid_t uid, gid_t group);

// "user <number> (<name>)", or "user <number>" when no account has it.
std::string UserText(uid_t uid);

// Whether the process status text (/proc/<pid>/status) is of a process
// running as `uid` with `group` as its own or one of its supplementary groups.
bool StatusShowsMember(const std::string& status, uid_t uid, gid_t group);

}  // namespace quorlen

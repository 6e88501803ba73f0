#pragma once
// Whether this process can use a folder or a file it must read and write,
// and the words to say so: the path, the system's reason and the user the
// program runs as. A program that finds its system root, its database or its
// key file out of reach names it, instead of failing later with a message
// about something else.
#include <string>

namespace quorlen {

// The system's reason why this process cannot read and write `path` (a
// folder: also search it), "" when it can. A missing path is a reason too.
std::string ReadWriteProblem(const std::string& path, bool folder);

// The user this process runs as: the name, or the number when it has none.
std::string ProcessUserName();

// "<what> <path> cannot be read or written: <reason> (<program> runs as the
// user <user>).", or "" when the path can be used.
std::string AccessProblemText(const std::string& what, const std::string& path, bool folder,
                              const std::string& program);

}  // namespace quorlen

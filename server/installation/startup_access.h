#pragma once
// The folders and files the server cannot work without, checked at start-up:
// the system root, and the transaction database's folder and file. A start-up
// that cannot reach one says so (the path, the system's reason and the user
// the server runs as), rather than failing later with a message about
// something else (the database's format, a lock).
#include <string>

namespace quorlen {

// What keeps the server from its system root (made when it is missing), or "".
std::string SystemRootProblem();

// What keeps the server from the folder or the file of its transaction
// database (the folder is made when it is missing), or "". A file that does
// not exist yet is no problem: it is created in the folder.
std::string DatabaseAccessProblem();

}  // namespace quorlen

#pragma once
// "QorlnSrv /DECRYPT <file>": shows the operator who must reconcile them the
// files the server keeps encrypted under the card-data key (requests and hold
// files moved aside below "History", kept whole or in pieces, the offline
// files, spooled rows and journal entries: every kind key_bound_files.h
// lists), each line decrypted; a line in clear as its client wrote it (quoted,
// or XML) as it stands, and the lines of a request kept whole that were
// themselves under the key read too. The key is asked of the key service, as
// the server does.
#include <ostream>
#include <string>

namespace quorlen {

// Prints the file decrypted to `out` and gives 0. When no file is named, the
// file cannot be read or one of its lines does not decrypt under this installation's key:
// nothing printed, why on `err`, 1.
int PrintDecryptedFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace quorlen

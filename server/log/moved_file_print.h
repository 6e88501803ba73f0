#pragma once
// "QorlnSrv /DECRYPT <file>": shows the operator who must reconcile them the
// files the server keeps encrypted under the card-data key (requests and hold
// files moved aside below "History", the offline request's error file), each
// line decrypted. The key is asked of the key service, as the server does.
#include <ostream>
#include <string>

namespace quorlen {

// Prints the file decrypted to `out` and gives 0. When no file is named, the
// file cannot be read or one of its lines does not decrypt under this installation's key:
// nothing printed, why on `err`, 1.
int PrintDecryptedFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace quorlen

#pragma once
// The error description of the calling thread's last failed call into a local
// server. The local-server layer sets it when a call fails; the caller reads
// it once, right after the call, on the same thread (reading takes it away).
#include <string>

namespace quorlen {

void SetThreadErrorInfo(const std::string& description);
void ClearThreadErrorInfo();
// False when the thread has no error description.
bool TakeThreadErrorInfo(std::string& description);

// The system's text for an error number (an errno value); empty for 0.
std::string SystemErrorMessage(int code);

}  // namespace quorlen

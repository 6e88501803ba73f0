#pragma once
// The error text of the calling thread's last failed call into a local server
// (the text that error traces show for the call's result code). A failed call
// fills it; the caller reads it right after the call on the same thread, and
// reading takes it away. A server method reports its own text the same way:
// it fills the slot of the thread it runs on before returning its failure.
#include <string>

namespace quorlen {

void SetLastCallError(const std::string& text);
void ClearLastCallError();
// False when the thread has no error text.
bool TakeLastCallError(std::string& text);

}  // namespace quorlen

#pragma once
// The server's mark that the caller's next call is the hold-line keep-alive
// (kdrcom::kHoldLineKeepAlive, handed as the request line). Kept per thread,
// as the request line is, and taken by the next call whatever its method, so
// that it never outlives the call it was meant for: only a totals review
// taken with it is the keep-alive (retail_frame.h).
namespace quorlen {

// Marks the next call of this thread (true), or clears the mark (false).
void MarkKeepAlive(bool keepAlive);
// Whether this thread's next call was marked; the mark is taken.
bool TakeKeepAliveMark();

}  // namespace quorlen

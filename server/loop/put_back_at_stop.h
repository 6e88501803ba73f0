#pragma once
// A request of a batch that a stop came in before its answer began: the loop
// renamed it to its hold and kept it encrypted, and nothing of it went out.
// It goes back under its request's name at once (put_back_request.h), its
// empty answer file gone, so that it waits in its folder for the next start
// as the requests never taken do, and is answered then while its point of
// sale still waits for it.
#include <string>

namespace quorlen {

// `requestPath`: the request file as the loop listed it. False (traced) when
// it cannot go back now: its hold then stays for the next start, which puts
// back what was never begun. Not `stopping`: it goes back for what the
// window asked to be taken first, and the loop takes it again after that.
bool PutBackAtStop(const std::string& requestPath, bool stopping = true);

}  // namespace quorlen

/*
 * Returns a request that was taken but not begun to its folder. The hold's path comes from the
 * request's path, the hold is described, and PutBackAsRequest does the move; the journal goes
 * after that. A std::exception on the way is traced and ends in false.
 */
#include "server/loop/put_back_at_stop.h"

#include <unistd.h>

#include <exception>

#include "common/system/transact_log.h"
#include "server/intake/qv_tran_file.h"
#include "server/loop/put_back_request.h"

namespace quorlen {

bool PutBackAtStop(const std::string& requestPath, bool stopping) {
  try {
    const std::string hold = TQVTranFile::HoldPathOf(requestPath);
    THeldRequest held;
    // The empty path is tested first, so DescribeHeldRequest is not called with one.
    if (hold.empty() || !TQVTranFile::DescribeHeldRequest(hold, held)) return false;
    // Under the very name its client gave it.
    held.requestPath = requestPath;
    // An answer begun is never taken back.
    if (held.answered > 0 || !PutBackAsRequest(held)) return false;
    // Removed only once the request is back under its name; a failed unlink does not change the
    // result.
    if (!held.journalPath.empty()) (void)::unlink(held.journalPath.c_str());
    TransactLog(false, 0, "Request file " + requestPath +
                              (stopping ? " was taken but not begun when the server was asked to stop; nothing of it "
                                          "went out: it waits in its folder for the next start"
                                        : " was taken but not begun when the window's ask came; nothing of it went "
                                          "out: it waits in its folder to be taken again"));
    return true;
  } catch (const std::exception& e) {
    TransactLog(true, 0, "ERROR: Request file " + requestPath + " cannot go back into its folder: " + e.what());
  }
  return false;
}

}  // namespace quorlen

#pragma once
// The wait for the server's answer to one request file, driven by the
// monotonic clock and the folder's files; the dialog (TfrmProcess) and the
// wait without a dialog both poll it.
//
// The request and hold names follow from the answer path and the wait kind
// (0 ".req"/".hld"/".ans", 1 ".QVXMLREQ"/".QVXMLHLD"/".QVXMLANS",
// 2 ".qvr"/".QVHLD"/".qva"); every one is found whatever the case of its
// extension. The time-out passes once the rounded elapsed seconds exceed it;
// while the server holds the request (its hold file exists) it is extended
// by 30 s, for at most the ceiling beyond the configured time-out, after
// which the wait ends and leaves the request to the server. A time-out found
// after the hold file went but before the answer came waits a few seconds
// more, since the server deletes its hold file just before it renames the
// answer into place. Otherwise a time-out withdraws the request; one the
// server took first (it was gone when the wait came to withdraw it, or its
// hold file was seen) is told of unknown outcome, as the server may still
// have it approved (the wait ends' words: common/com/wait_ends.h).
//
// A wait for the server beside this program (local mode) watches that server
// as well: the request was written only for one that ran, so a poll that
// finds none running ends the wait at once. An answer it placed is taken; a
// request it never took is withdrawn (so no later server sends it) and told
// not sent; one it took is of unknown outcome, as the time-out tells it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/com/wait_ends.h"
#include "common/submission/answer_file.h"
#include "common/submission/submission_services.h"

namespace quorlen {

// [GENERAL] TRANSACTIONTIMEOUT of the settings as they are now, in seconds
// (90 when not set).
int GetTransactionTimeout();

// Whether this program's requests go to the server beside it ([MULTIUSER]
// USELOCALMODEM of the settings as they are now), whose end a wait can see.
bool ServerBesideThisProgram();

// "nn:ss" of an elapsed time.
std::string ElapsedText(std::chrono::seconds elapsed);

class TAnswerWait {
 public:
  static constexpr int kExtension = 30;

  // Raises EQuorlenError for a kind that is not 0, 1 or 2.
  TAnswerWait(std::string answerPath, int kind, int timeoutSeconds,
              TSubmissionServices services = DefaultSubmissionServices());

  int Kind() const { return kind_; }
  const std::string& AnswerPath() const { return answerPath_; }
  const std::string& RequestPath() const { return requestPath_; }
  const std::string& HoldPath() const { return holdPath_; }
  const TSubmissionServices& Services() const { return services_; }

  // The request went to the server beside this program, written only once
  // that server ran: its end ends the wait.
  void WatchServer() { watchServer_ = true; }

  // The wait starts now.
  void Start();
  std::chrono::seconds Elapsed() const;

  // One poll. `done` when the wait is over, `found` when because the answer
  // is there (which wins over a time-out found by the same poll).
  void CheckAnswer(bool& done, bool& found);

  // True while the request file is there, that is until the server took it.
  bool RequestExists() const;
  // Withdraws the request. False, changing nothing, once the server has
  // taken it; otherwise the outcome is "Transaction canceled".
  bool Cancel();
  // True once this wait deleted the request before the server took it (a
  // cancel, or a time-out before the take): the server never saw it.
  bool RequestWithdrawn() const { return withdrawn_; }

  // The outcome to the caller, once the wait is over. A found answer of kind
  // 0 or 2 is taken (renamed to its name + ".tmp", read and deleted; one that
  // cannot be renamed is read where it is) and its values, its lines (kind 0)
  // and the name=value lines given; a found answer of kind 1 is left for the
  // caller and nothing is given. Not found: the outcome of the cancel or the
  // time-out, and an empty list. Gives `found`. Raises when a renamed answer
  // cannot be read even on the second try.
  bool HandOver(bool found, bool& approved, std::string& message, std::string& avsResult, std::string& cvResult,
                std::vector<std::string>& answerLines);

  // Reads one answer file of this wait's kind into the outcome and deletes
  // it. A file that cannot be read is read once more after a pause; when
  // that fails too, raises EQuorlenError (the file is still deleted, but
  // stays in the folder under the first version's rule). The services'
  // answer rule chooses how a comma-separated answer is read and, at
  // HandOver, which entries are set in its lines.
  void ProcessAnswerFile(const std::string& file);

  const TAnswerResult& Result() const { return result_; }

 private:
  bool FirstVersion() const { return services_.answerRule == TAnswerRule::FirstVersion; }
  bool Exists(const std::string& path) const;
  long long ElapsedSeconds() const;
  // A time-out found while neither the hold file nor the answer is there,
  // after the hold file was seen: the answer may be on its way.
  bool AnswerMayBeOnItsWay();
  // Whether the watched server is found ended now.
  bool ServerEnded() const;
  void EndAsServerEnded();
  void EndNotApproved(const std::string& message);
  void TakeAnswer();

  std::string answerPath_;
  std::string requestPath_;
  std::string holdPath_;
  int kind_;
  int configuredTimeout_;
  int timeout_;
  TSubmissionServices services_;
  TSubmissionServices::TClock::time_point start_{};
  bool holdSeen_ = false;
  std::optional<TSubmissionServices::TClock::time_point> gapStart_;
  TAnswerResult result_;
  bool withdrawn_ = false;
  bool watchServer_ = false;
};

// Kind 1, and any wait that shows no dialog: starts the wait and polls it,
// waiting between polls (the services' wait, which lets the program's windows
// run); gives whether the answer was found.
bool WaitWithoutDialog(TAnswerWait& wait);

}  // namespace quorlen

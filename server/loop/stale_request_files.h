#pragma once
// Requests, hold files and answers left in the transaction folders by the last
// run, longer ago than a point of sale waits, are not processed: nobody waits
// for their answer any more. They are not deleted either, since a request held at a crash may have reached the
// processor; each is moved into one dated folder below "History" of the
// installation and traced, so that nothing is lost (set_aside_folder.h: card
// data kept encrypted, the folder for the server's user only).
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

// Moves every such file of the folders (as the settings name them) into
// "<history>/Left at start-up yyyy-mm-dd hh-nn-ss", made only when something
// is moved; a name already taken there gets " (2)", " (3)", ... before its
// extension. A request that the server was answering when it stopped (its
// hold file, with the answers already given in its ".qvh") is traced as an
// error and audited as interrupted, with how far it got; one whose answer is
// whole (every line answered, in its ".qvh" or from the rows its lines
// stored, or the answer left ready while it was put in place) gets that
// answer instead, as the finished request would have. An answer the server
// placed (placed_answers.h vouches for it, unchanged and younger than the
// longest wait) stays, remembered as standing until its point of sale reads
// it. Links are moved, never followed. Traces each move. Gives the number of
// files moved.
//
// A request file that came into its folder at `newSince` or later (on the
// clock files are stamped with; 0: none), written there or renamed there
// (which moves only its change time), is a new one, sent while the program
// was down for a restart or while it started: it stays, to be answered once
// the request loop runs, unless it was written before `writtenSince` (0: no
// bound), by the older of its stamps: its point of sale began to wait once
// it had written it, and has given up; it goes aside, traced and audited.
// A hold file of a request the last run took but never began
// (unbegun_requests.h), taken at `heldSince` or later by the older of its
// stamps (0: none is waited for any more), goes back under the request's
// name, to be answered.
int MoveStaleRequestFiles(const std::vector<std::string>& folders, const std::string& historyFolder,
                          std::int64_t newSince = 0, std::int64_t heldSince = 0, std::int64_t writtenSince = 0);

// When this program started, on the clock files are stamped with: what came
// into a transaction folder since was not left by the last run.
std::int64_t ProgramStartTime();

}  // namespace quorlen

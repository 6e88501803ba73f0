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
// clock files are stamped with; 0: none) is a new one, sent while the
// program was down for a restart or while it started: it stays, to be
// answered once the request loop runs. A `newSince` before this program's
// start says the last run ran until within the longest wait: its requests
// are still waited for, and a hold file of one it took but never began
// (unbegun_requests.h) goes back under the request's name, to be answered.
int MoveStaleRequestFiles(const std::vector<std::string>& folders, const std::string& historyFolder,
                          std::int64_t newSince = 0);

// When this program started, on the clock files are stamped with: what came
// into a transaction folder since was not left by the last run.
std::int64_t ProgramStartTime();

}  // namespace quorlen

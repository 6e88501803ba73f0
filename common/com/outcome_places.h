#pragma once
// Every place where the outcome of a request reaches a person or a point of
// sale, in every program, each telling it in the words of the one table of
// outcomes (outcome_words.h): never a decline for a request that was not
// sent or whose outcome is unknown. A place added without its row here fails
// the tests: the places' table test walks each row with every outcome, and
// the tree's decline words ("Declined", "DECLINE", "Transaction Declined")
// may stand only in the files a row names.
#include <span>

namespace quorlen {

struct TOutcomePlace {
  // The program that shows or writes it ("Quorlen", "QorlnSrv", ...).
  const char* program;
  // What a person or a point of sale meets there.
  const char* name;
  // The source files that write its words, blank-separated, from the root of
  // the tree; a decline's own words may stand in them.
  const char* files;
  // The test that walks it with every outcome.
  const char* walkedBy;
};

std::span<const TOutcomePlace> OutcomePlacesTable();

}  // namespace quorlen

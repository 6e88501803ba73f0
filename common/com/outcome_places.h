#pragma once
// Every place where the outcome of a request reaches a person or a point of
// sale, in every program, each telling it in the words of the one table of
// outcomes (outcome_words.h): never a decline for a request that was not
// sent, whose outcome is unknown or whose answer could not be read. A place
// added without its row here fails the tests: the places' table test walks
// each row with every outcome, the forms' walk drives the form that shows it
// with an answer file of every outcome, and a decline word however it is
// spelt ("Declined", "DECLINE", "declined" in a sentence) may stand in a
// string literal only in the files a row names.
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
  // The test that drives the terminal's form showing it (card, gift, e-check
  // or settlement page) with an answer file of every outcome and reads what
  // the form showed, printed or put on the customer display; empty where no
  // page shows it.
  const char* formWalk = "";
};

std::span<const TOutcomePlace> OutcomePlacesTable();

}  // namespace quorlen

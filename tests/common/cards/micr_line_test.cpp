// The one reading of a check's MICR line: the forms it comes in (typed with
// blanks, scanned with its symbols, with and without the check number), and
// what is no MICR line (NUL and other control characters, parts missing, a
// line cut, oversize, odd separators).
#include "common/cards/micr_line.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlen {
namespace {

// One line of text and the whole result expected from it. The rows that read well leave out the
// last member of read, so Fault keeps its default there.
struct TMicrCase {
  const char* name;
  // A std::string carries its own length, so a row can hold a NUL in the middle.
  std::string text;
  TMicrLine read;
};

using F = TMicrFault;

// Compares the three parts even when a fault is expected, because some faults still hand back what
// was split off.
void ExpectRead(const TMicrCase& c) {
  SCOPED_TRACE(c.name);
  const TMicrLine line = ReadMicrLine(c.text);
  EXPECT_EQ(line.Routing, c.read.Routing);
  EXPECT_EQ(line.Account, c.read.Account);
  EXPECT_EQ(line.CheckNo, c.read.CheckNo);
  EXPECT_EQ(line.Fault, c.read.Fault);
  // A fault says why in words; a line that reads says nothing.
  EXPECT_EQ(std::string(MicrFaultText(line.Fault)).empty(), c.read.Fault == F::None);
}

TEST(MicrLineTest, TheFormsTheStoresFormsWriteReadAsMeant) {
  // The letters T and O stand in for the scanner's transit and on-us symbols and are gone from the
  // parts, while the dashes of an account stay: 12-345-6 comes back as typed.
  const TMicrCase cases[] = {
      {"routing, account and check number", "021000021 1234567890 1234", {"021000021", "1234567890", "1234"}},
      {"without the check number", "021000021 1234567890", {"021000021", "1234567890", ""}},
      {"the old example of the check page", "123456789 1234567890 1234", {"123456789", "1234567890", "1234"}},
      {"scanned, with the transit and on-us symbols", "T021000021T 1234567890O 1234",
       {"021000021", "1234567890", "1234"}},
      {"scanned, the check number between on-us symbols", "T021000021T 1234567890O O1234O",
       {"021000021", "1234567890", "1234"}},
      {"an account with the on-us dashes", "021000021 12-345-6 101", {"021000021", "12-345-6", "101"}},
      {"a short account", "071000013 55501 1001", {"071000013", "55501", "1001"}},
  };
  for (const TMicrCase& c : cases) ExpectRead(c);
}

TEST(MicrLineTest, WhatIsNoMicrLineSaysWhyAndReadsNoMoreThanTheStoresFormsAlwaysDid) {
  // Built by count, because a string made from the literal "\0" would be empty. In the table, the
  // literal after \xE9 is split for a similar reason: the digits that follow would be taken into
  // the hex escape.
  const std::string nul(1, '\0');
  // Empty, Unreadable and TooLong return no parts; the other faults return the parts as they were
  // cut. Each blank separates, so two in a row leave the account empty and push 1234567890 into
  // the check number. OddBlanks comes before a missing part: the routing number with a blank after
  // it is OddBlanks, without the blank NoAccount. A missing account in turn comes before
  // NotDigits, as the line with commas shows. The letter O is kept in a routing number, where it
  // makes the part NotDigits.
  const TMicrCase cases[] = {
      {"empty", "", {"", "", "", F::Empty}},
      {"a NUL in the routing number", "0210" + nul + "00021 1234567890 1234", {"", "", "", F::Unreadable}},
      {"a NUL in the account", "021000021 12345" + nul + "67890 1234", {"", "", "", F::Unreadable}},
      {"a NUL in the check number", "021000021 1234567890 12" + nul + "34", {"", "", "", F::Unreadable}},
      {"a NUL for the blank", "021000021" + nul + "1234567890 1234", {"", "", "", F::Unreadable}},
      {"a tab for the blank", "021000021\t1234567890\t1234", {"", "", "", F::Unreadable}},
      {"a line feed in it", "021000021 1234567890\n1234", {"", "", "", F::Unreadable}},
      {"oversize", std::string(kMicrLineMaximum + 1, '1'), {"", "", "", F::TooLong}},
      {"oversize by its account", "021000021 " + std::string(kMicrLineMaximum, '1') + " 1234",
       {"", "", "", F::TooLong}},
      {"the routing number alone", "021000021", {"021000021", "", "", F::NoAccount}},
      {"cut after the routing number's blank", "021000021 ", {"021000021", "", "", F::OddBlanks}},
      {"no routing number", " 1234567890 1234", {"", "1234567890", "1234", F::OddBlanks}},
      {"the transit symbols alone", "TT 1234567890 1234", {"", "1234567890", "1234", F::NoRouting}},
      {"two blanks in a row", "021000021  1234567890 1234", {"021000021", "", "1234567890", F::OddBlanks}},
      {"a blank at the end", "021000021 1234567890 1234 ", {"021000021", "1234567890", "1234", F::OddBlanks}},
      {"four parts", "021000021 1234567890 1234 5678", {"021000021", "1234567890", "1234", F::OddBlanks}},
      {"commas for blanks", "021000021,1234567890,1234", {"021000021,1234567890,1234", "", "", F::NoAccount}},
      {"slashes in the routing number", "0210/00021 1234567890 1234", {"0210/00021", "1234567890", "1234",
                                                                        F::NotDigits}},
      {"letters for digits", "O21OOOO21 1234567890 1234", {"O21OOOO21", "1234567890", "1234", F::NotDigits}},
      {"a dash in the check number", "021000021 1234567890 12-34", {"021000021", "1234567890", "12-34",
                                                                      F::NotDigits}},
      {"a byte above ASCII", "021000021 12345\xE9" "67890 1234", {"021000021", "12345\xE9" "67890", "1234",
                                                                   F::NotDigits}},
  };
  for (const TMicrCase& c : cases) ExpectRead(c);
}

TEST(MicrLineTest, TheFirstProcessorsMicrServicesAreTheThreeThatScanTheLine) {
  // Runs from below zero to 11, so numbers outside the named services must answer no as well.
  for (int service = -1; service <= 11; ++service) {
    SCOPED_TRACE(service);
    EXPECT_EQ(CheckServiceReadsMicr(service), service == 1 || service == 3 || service == 9);
  }
}

}  // namespace
}  // namespace quorlen

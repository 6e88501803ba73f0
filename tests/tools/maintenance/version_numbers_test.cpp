/*
 * Checks how DefinitionFile splits a version text into numbers and a beta mark, and how it decides
 * whether an offered version is newer than the installed one. The three tables cover the fields,
 * the tokens beneath them and the comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/maintenance/definition_file.h"

namespace quorlen {
namespace {

TEST(VersionNumbers, FieldsOfAVersionText) {
  struct Case {
    std::string text;
    int major, minor, release;
    bool beta;
    int betaNumber;
  };
  // A missing or unreadable field is -1. At most three beta digits count, so B1234 gives 123, and
  // a "B" that starts a word, as in "Build", marks a beta without a number.
  const Case cases[] = {
      {"6.1.2", 6, 1, 2, false, -1},   {"2.0.4b12", 2, 0, 4, true, 12}, {"2.0.4B1234", 2, 0, 4, true, 123},
      {"3", 3, -1, -1, false, -1},     {"", -1, -1, -1, false, -1},     {"x.y", -1, -1, -1, false, -1},
      {"2.0.4B", 2, 0, 4, true, -1},   {"2.0.B3", 2, 0, -1, true, 3},   {"1.1.12.7", 1, 1, 12, false, -1},
      {"4.2.1.Build", 4, 2, 1, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefinitionFile::GetMajor(c.text), c.major) << c.text;
    EXPECT_EQ(DefinitionFile::GetMinor(c.text), c.minor) << c.text;
    EXPECT_EQ(DefinitionFile::GetRelease(c.text), c.release) << c.text;
    EXPECT_EQ(DefinitionFile::IsBeta(c.text), c.beta) << c.text;
    EXPECT_EQ(DefinitionFile::GetBeta(c.text), c.betaNumber) << c.text;
  }
}

TEST(VersionNumbers, TokensBetweenDelimiters) {
  struct Case {
    std::string text;
    int n;
    std::string token;
  };
  // Tokens count from 0; an empty token and one past the end both give "".
  const Case cases[] = {
      {"6.1.2", 0, "6"}, {"6.1.2", 2, "2"}, {"6.1.2", 3, ""}, {"6..2", 1, ""}, {"", 0, ""}, {"abc", 0, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefinitionFile::GetToken(c.text, '.', c.n), c.token) << c.text << " " << c.n;
}

TEST(VersionNumbers, NewerThanRule) {
  struct Case {
    std::string offered, installed;
    bool newer;
  };
  // A missing field ranks below 0, so 3.0.0 is newer than 3.0. As 2.0.4 and 2.0.4B3 are each newer
  // than the other, the rule cannot serve for sorting.
  const Case cases[] = {
      {"2.0.4B3", "2.0.4", true},    // a beta from 1 on is newer than the final release
      {"2.0.4", "2.0.4B3", true},    // the final release is newer than its betas
      {"2.0.4B0", "2.0.4", false},   // beta 0 never counts as newer
      {"2.0.4B2", "2.0.4B3", false}, {"2.0.4B4", "2.0.4B3", true},  {"3.0.0", "3.0", true},
      {"3.0", "3.0.0", false},       {"6.1.3", "6.1.2", true},      {"6.1.2", "6.1.2", false},
      {"7.0.0", "6.9.9", true},      {"6.2.0", "6.1.9", true},      {"6.0.9", "6.1.0", false},
      {"5.9.9", "6.0.0", false},     {"1.0", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefinitionFile::IsNewer(c.offered, c.installed), c.newer) << c.offered << " against " << c.installed;
  }
}

}  // namespace
}  // namespace quorlen

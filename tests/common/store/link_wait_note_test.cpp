// A link program's wait note, which the server reads and traces: the note as
// the program writes it is read back as it was meant, and whatever else
// stands in the file's place comes back as one bounded line of printable
// text, or nothing.
#include "common/store/link_wait_note.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::string_literals;

class LinkWaitNoteTest : public testing::TempRootTest {};

TEST_F(LinkWaitNoteTest, TheNotesAProgramWritesAreReadAsMeant) {
  const std::string notes[] = {
      "KdrCom is " + KeyWaitText(),
      "FennickCom is " + KeyWaitText(),
      "x",
  };
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    for (const std::string& note : notes) {
      SCOPED_TRACE(note);
      WriteLinkWaitNote(link, note);
      EXPECT_EQ(ReadLinkWaitNote(link), note.substr(0, kLinkWaitNoteLimit));
    }
    ClearLinkWaitNote(link);
    EXPECT_EQ(ReadLinkWaitNote(link), "");
  }
}

TEST_F(LinkWaitNoteTest, HostileBytesComeBackAsOneBoundedLineOrNothing) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty", "", ""},
      {"NUL only", "\0"s, ""},
      {"NUL inside", "wait\0ing"s, "wait ing"},
      {"NUL first", "\0waiting"s, "waiting"},
      {"line ends", "one\r\ntwo\n", "one two"},
      {"a forged second trace line", "waiting\nERROR: all rows lost", "waiting ERROR: all rows lost"},
      {"control bytes and high bytes", "a\x01\x1b[2Jb\xff\xfe", "a [2Jb"},
      {"blanks only", " \t \r\n", ""},
      {"cut in a word", "waiting for the k", "waiting for the k"},
      {"oversize", std::string(kLinkWaitNoteLimit * 3, 'w'), std::string(kLinkWaitNoteLimit, 'w')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LinkWaitNoteText(c.bytes), c.text);
    ASSERT_TRUE(WriteFileAtomic(LinkWaitNotePath(TLinkServer::KdrCom), c.bytes));
    EXPECT_EQ(ReadLinkWaitNote(TLinkServer::KdrCom), c.text.substr(0, kLinkWaitNoteLimit));
  }
}

// What is no file the program wrote (a folder, a pipe no one writes, a link)
// is read as no note, at once.
TEST_F(LinkWaitNoteTest, WhatIsNoNoteFileIsNoNote) {
  const std::string path = LinkWaitNotePath(TLinkServer::FennickCom);
  ASSERT_TRUE(ForceDirectories(path));
  EXPECT_EQ(ReadLinkWaitNote(TLinkServer::FennickCom), "");
  ASSERT_EQ(::rmdir(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadLinkWaitNote(TLinkServer::FennickCom), "");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(path + ".target", "not the note"));
  ASSERT_EQ(::symlink((path + ".target").c_str(), path.c_str()), 0);
  EXPECT_EQ(ReadLinkWaitNote(TLinkServer::FennickCom), "");
}

}  // namespace
}  // namespace quorlen

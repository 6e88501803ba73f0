/*
 * Checks the modem settings file from both sides: four bytes of length, lowest first, then the
 * configuration. The writer's bytes are compared as they lie in the file and then read back. The
 * reader is given files that end at each stage, and must name the stage and hand out no partial
 * configuration.
 */
#include "platform/modem_settings_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Builds the bytes from numbers because a plain literal turned into a string would end at its
// first NUL, and the length fields are full of them.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST_F(TempRootTest, TheWriterPutsTheLittleEndianLengthBeforeTheConfiguration) {
  const std::string path = root_.File("TWL/ModemSettings.mcf");
  // 0x0102 is 258 bytes: the two low bytes of the length differ, so a swapped order would show as
  // 01 02.
  const std::string configuration(0x0102, 'A');
  ASSERT_TRUE(WriteModemSettingsFile(path, configuration));
  EXPECT_EQ(root_.Read("TWL/ModemSettings.mcf"), Bytes({0x02, 0x01, 0x00, 0x00}) + configuration);
  std::string read;
  EXPECT_EQ(ReadModemSettingsFile(path, read), TModemSettingsRead::Read);
  EXPECT_EQ(read, configuration);
}

TEST_F(TempRootTest, TheReaderTellsWhereAFileFallsShort) {
  struct Case {
    const char* name;
    std::string bytes;  // written unless the case has no file
    TModemSettingsRead result;
    std::string configuration;
  };
  const Case cases[] = {
      {"missing", "", TModemSettingsRead::NoFile, ""},
      {"empty", "", TModemSettingsRead::NoSize, ""},
      {"three bytes", Bytes({0x05, 0x00, 0x00}), TModemSettingsRead::NoSize, ""},
      {"short configuration", Bytes({0x05, 0x00, 0x00, 0x00}) + "ATZ", TModemSettingsRead::ShortConfig, ""},
      {"length beyond any file", Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "ATZ", TModemSettingsRead::ShortConfig, ""},
      {"no configuration", Bytes({0x00, 0x00, 0x00, 0x00}), TModemSettingsRead::Read, ""},
      {"bytes after the configuration", Bytes({0x03, 0x00, 0x00, 0x00}) + "ATZ&F", TModemSettingsRead::Read, "ATZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".mcf";
    if (c.result != TModemSettingsRead::NoFile) root_.Write(name, c.bytes);
    // The reader must replace what the caller's string held even when it fails, so an old
    // configuration cannot pass for the file's.
    std::string read = "left over";
    EXPECT_EQ(ReadModemSettingsFile(root_.File(name), read), c.result);
    EXPECT_EQ(read, c.configuration);
  }
}

}  // namespace
}  // namespace quorlen

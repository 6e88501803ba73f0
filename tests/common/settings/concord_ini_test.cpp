/*
 * Checks TConcordINI through what it leaves on disk. A test typically changes one object, saves
 * it, then builds a second object, which loads the file in its constructor, or opens the ini file
 * directly to see the raw keys. The store list is zero-based in the object while its keys in the
 * file are numbered from 1, so both sides are checked. Which file gets loaded depends on the role
 * of the computer, which the tests set up before building the object.
 */
#include "common/settings/concord_ini.h"

#include <gtest/gtest.h>

#include "common/crypto/qv_encrypt.h"
#include "platform/ini_file.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;

class ConcordIniTest : public SettingsTest {
 protected:
  // Gives a reader of the raw keys with none of the settings class's defaults or unscrambling.
  // Call it after the Save under test, since it shows the file as it was when opened.
  TMemIniFile OnDisk() const { return TMemIniFile(root_.File("Quorlen/Concord.ini")); }
};

TEST_F(ConcordIniTest, MissingFileGivesTheDefaults) {
  const TConcordINI s;
  EXPECT_EQ(s.StoreCount, 0);
  EXPECT_EQ(s.ServerLocation, TConcordINI::DefaultServerLocation);
  EXPECT_TRUE(s.LocalTransactionFile);
  EXPECT_FALSE(s.UseSystemGeneratedReferenceNumbers);
  EXPECT_EQ(s.SystemReferenceNumber, 1);
  EXPECT_EQ(s.ApplicationID, "Quorlen v6.1.2");
}

TEST_F(ConcordIniTest, StoreIdsAndKeysAreScrambledOnDisk) {
  {
    TConcordINI s;
    ASSERT_TRUE(s.AddStore("STORE-77", "KEY-secret", "/srv/tran1"));
    // A store with no ID and no key is accepted too, and must come back as empty text.
    ASSERT_TRUE(s.AddStore("", "", "/srv/tran2"));
    s.Save();
  }
  const TMemIniFile file = OnDisk();
  EXPECT_EQ(file.ReadString("STORES", "STORECOUNT", ""), "2");
  EXPECT_EQ(file.ReadString("STORES", "TRANSACTIONFOLDER1", ""), "/srv/tran1");
  EXPECT_EQ(file.ReadString("STORES", "STOREID1", ""), TQVEncrypt::ScrambleHex("STORE-77"));
  EXPECT_EQ(file.ReadString("STORES", "STOREKEY1", ""), TQVEncrypt::ScrambleHex("KEY-secret"));
  EXPECT_EQ(root_.Read("Quorlen/Concord.ini").find("KEY-secret"), std::string::npos);
  // The "-" default tells an empty value from an absent key: STOREID2 must be there, and empty
  // rather than scrambled.
  EXPECT_EQ(file.ReadString("STORES", "STOREID2", "-"), "");
  const TConcordINI again;
  EXPECT_EQ(again.GetStoreID(0), "STORE-77");
  EXPECT_EQ(again.GetStoreKey(0), "KEY-secret");
  EXPECT_EQ(again.GetStoreID(1), "");
  EXPECT_EQ(again.GetStoreKey(1), "");
}

TEST_F(ConcordIniTest, DeletingAStoreRenumbersTheKeys) {
  TConcordINI s;
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(s.AddStore("ID" + std::to_string(n), "K" + std::to_string(n), "F" + std::to_string(n)));
  }
  s.Save();
  TConcordINI t;
  EXPECT_FALSE(t.DeleteStore(-1));
  EXPECT_FALSE(t.DeleteStore(5));
  EXPECT_FALSE(t.ModifyStore(5, "x", "x", "x"));
  // Index 1 is the second store, ID2. With five stores the valid indexes are 0 to 4, which is why
  // -1 and 5 were refused above.
  ASSERT_TRUE(t.DeleteStore(1));
  t.Save();
  const TConcordINI u;
  ASSERT_EQ(u.StoreCount, 4);
  const char* expected[] = {"ID1", "ID3", "ID4", "ID5"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u.GetStoreID(i), expected[i]);
  EXPECT_EQ(u.GetTransactionFolder(1), "F3");
  const TMemIniFile file = OnDisk();
  // The four stores left use the suffixes 1 to 4. A save that only wrote the present stores would
  // leave the fifth one's old keys behind.
  for (const char* key : {"TRANSACTIONFOLDER5", "STOREID5", "STOREKEY5"}) {
    EXPECT_FALSE(file.ValueExists("STORES", key)) << key;
  }
}

TEST_F(ConcordIniTest, StoreListIsFullAtAThousand) {
  TConcordINI s;
  for (int i = 0; i < TConcordINI::kMaxStores; ++i) ASSERT_TRUE(s.AddStore("I", "K", "F"));
  EXPECT_FALSE(s.AddStore("I", "K", "F"));
  EXPECT_EQ(s.StoreCount, 1000);
}

TEST_F(ConcordIniTest, LocalTransactionFileIsNeverWritten) {
  WriteInstalled("Concord.ini", "[SETUP]\r\nLOCALTRANSACTIONFILE=0\r\n[OWN]\r\nA=1\r\n");
  {
    TConcordINI s;
    EXPECT_FALSE(s.LocalTransactionFile);
    // The member now differs from the file, so a save that wrote it would turn the 0 into 1.
    s.LocalTransactionFile = true;
    s.Save();
  }
  EXPECT_EQ(OnDisk().ReadString("SETUP", "LOCALTRANSACTIONFILE", ""), "0");
  EXPECT_EQ(OnDisk().ReadString("OWN", "A", ""), "1");
  WriteInstalled("Concord.ini", "");
  TConcordINI absent;
  absent.Save();
  EXPECT_FALSE(OnDisk().ValueExists("SETUP", "LOCALTRANSACTIONFILE"));
}

TEST_F(ConcordIniTest, FileChoice) {
  WriteInstalled("Concord.ini", "[SETUP]\r\nSERVERLOCATION=installed\r\n");
  root_.Write("Share/Concord.ini", "[SETUP]\r\nSERVERLOCATION=copy\r\n");
  // With no local modem this is a client, which reads the copy in its transaction folder.
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                    root_.File("Share") + "\r\n");
  EXPECT_EQ(TConcordINI().ServerLocation, "copy");
  // The server reads the installed file even though Quorlen.ini still describes a client.
  BeTheServer();
  EXPECT_EQ(TConcordINI().ServerLocation, "installed");
  BeTheTerminal();
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=1\r\n");
  EXPECT_EQ(TConcordINI().ServerLocation, "installed");
}

TEST_F(ConcordIniTest, AStaleObjectLeavesTheNewerReferenceNumber) {
  TConcordINI stale;
  {
    TConcordINI link;
    // The number goes from its default of 1 to 6, while the stale object still holds 1. Its later
    // save must write the location it changed and leave the number alone.
    link.SystemReferenceNumber += 5;
    link.Save();
  }
  stale.ServerLocation = "https://elsewhere.example/efsnet.asmx?WSDL";
  stale.Save();
  const TConcordINI now;
  EXPECT_EQ(now.SystemReferenceNumber, 6);
  EXPECT_EQ(now.ServerLocation, "https://elsewhere.example/efsnet.asmx?WSDL");
}

}  // namespace
}  // namespace quorlen

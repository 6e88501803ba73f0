// Every kind of file kept under the card-data key, one case a row of the
// table the key change walks: a file of each kind, written as its writer
// writes it, is found as that kind and, after a change with the real key
// service, reads under the new key as it read under the old, byte for byte.
// A kind without its case here fails.
#include "common/store/key_bound_files.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/gift_ini.h"
#include "common/store/call_journal.h"
#include "common/store/card_key_change.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

constexpr const char* kOld = testing::kServiceKey;
constexpr const char* kNew = "fresh key";
constexpr const char* kForeign = "a key never held";

std::string Enc(const std::string& plain, const std::string& key = kOld) { return TQVEncrypt(key).EncryptString(plain); }

// A kept request as the server keeps one: the whole text, one line.
std::string Kept(const std::string& clear, const std::string& key = kOld) { return Enc(clear, key) + "\r\n"; }

// What a reader of the file sees under `key`: each value line decrypted (a
// line that does not decrypt, or a clear one, as it stands) with the file's
// own line ends; pieces of kept content joined as they were cut.
std::string ReadUnder(const std::string& content, const std::string& key, bool pieces) {
  const TQVEncrypt cipher(key);
  std::string shown;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const std::size_t next = end == std::string::npos ? content.size() : end + 1;
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    const std::string ending = content.substr(end, next - end);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    std::string plain;
    if (LooksEncrypted(line) && cipher.TryDecryptString(line, plain)) {
      // A kept request of encrypted lines shows them read too.
      shown += pieces ? ReadUnder(plain, key, false) : plain + (cr ? "\r" : "") + ending;
    } else {
      shown += line + (cr ? "\r" : "") + ending;
    }
    start = next;
  }
  return shown;
}

// One file of a kind: where it lies (below the root), what it holds under
// the old key, and what a reader sees once it is read.
struct TKindFile {
  std::string relative;
  std::string content;
  std::string clear;
};

// The files of each kind, by the table's names.
std::map<std::string, std::vector<TKindFile>> KindFiles() {
  const std::string request = "C1,CLERK1,77,4111111111111111,3012,10.00,55555,ADDR,123\r\n";
  const std::string twoLines = request + "C1,CLERK1,78,5454545454545454,3012,12.00,55555,ADDR,124\r\n";
  // A field holding a NUL, as a point of sale gone wrong may write it.
  const std::string withNul = std::string("C1,CL\0RK1,77,4111111111111111,3012,10.00\r\n", 41);
  // Pieces of a file larger than any request: any bytes, cut anywhere.
  const std::string piece1 = std::string("\x00\x01\xFF\xFE binary\r\n", 13) + std::string(40, '\x80');
  const std::string piece2 = std::string("\x7F\x1B[2J\x00", 6) + "rest of it";
  const std::string row = TQVRowSpool::Serialize(TQVTransactionValues{});
  std::string record;
  for (int column = 1; column <= 12; ++column) record += (column == 9 ? Enc("6035710000001234") : "c" + std::to_string(column)) + " , ";
  return {
      {"offline request file",
       {{"Quorlen/Offline/Offline.req", Kept("QV_SALE,1,4111111111111111,10.00") + Kept("QV_SALE,2,5454545454545454,12.00"),
         "QV_SALE,1,4111111111111111,10.00\r\nQV_SALE,2,5454545454545454,12.00\r\n"},
        {"Quorlen/Offline/Kept.err", Kept("QV_SALE,3,4111111111111111,9.00") + "\"GC1,1\"\r\n",
         "QV_SALE,3,4111111111111111,9.00\r\n\"GC1,1\"\r\n"}}},
      {"OFFLINE error file", {{"Quorlen/Trans/OFFLINE.err", Kept("QV_SALE,4,4111111111111111,8.00"),
                               "QV_SALE,4,4111111111111111,8.00\r\n"},
                              // A replay's, beside the replay the server fed back.
                              {"Quorlen/LocalTran/Monday.err", Kept("QV_SALE,7,4111111111111111,5.00"),
                               "QV_SALE,7,4111111111111111,5.00\r\n"},
                              {"Quorlen/LocalTran/offline.err", Kept("QV_SALE,8,4111111111111111,4.00"),
                               "QV_SALE,8,4111111111111111,4.00\r\n"}}},
      {"record of the originals approved offline",
       {{"Quorlen/Offline/Offline.rec", Kept("A\t1797400000\t7\t123456\t4111111111111111\t77\t1000"),
         "A\t1797400000\t7\t123456\t4111111111111111\t77\t1000\r\n"}}},
      {"request waiting in a transaction folder",
       {{"Quorlen/Trans/SALE1.req", Kept(request.substr(0, request.size() - 2)), request},
        {"Quorlen/Trans/ECHK1.qvr", Kept("<QVXMLREQ>\r\n<ACCOUNT>1234</ACCOUNT>\r\n</QVXMLREQ>"),
         "<QVXMLREQ>\r\n<ACCOUNT>1234</ACCOUNT>\r\n</QVXMLREQ>\r\n"},
        // A point of sale's own request in clear stays as it is.
        {"Quorlen/Trans/POS1.req", request, request}}},
      {"gift-card web settings", {}},  // written where the gift settings name it, below
      {"gift-card record file", {{"FZ/SV_LOY_TRAN.dat", record + "\r\n", ""}}},
      {"request kept below History",
       {{"Quorlen/History/Set aside 2026-12-13 10-00-00/SALE2.req", Kept(twoLines), twoLines},
        {"Quorlen/History/Set aside 2026-12-13 10-00-00/NUL.req", Kept(withNul), withNul},
        {"Quorlen/History/Set aside 2026-12-13 10-00-00/BIG.req", Kept(piece1) + Kept(piece2), piece1 + piece2},
        {"Quorlen/History/Left at start-up 2026-12-13 10-00-00/offline.hld",
         Kept(Kept("QV_SALE,5,4111111111111111,7.00") + Kept("QV_SALE,6,4111111111111111,6.00")),
         "QV_SALE,5,4111111111111111,7.00\r\nQV_SALE,6,4111111111111111,6.00\r\n"},
        // An answer kept as it is holds no value.
        {"Quorlen/History/Left at start-up 2026-12-13 10-00-00/SALE9.ans", "\"YTRNING\"\r\n", "\"YTRNING\"\r\n"}}},
      {"spooled row", {{"Quorlen/Spool/00000000000000000001.row", Enc(row), row},
                       {"TWL/Spool/00000000000000000002.row", Enc(row), row}}},
      {"journal entry of a call in flight", {{"FZ/Journal/00000000000000000003.row", Enc(row), row}}},
      {"damaged spooled row or journal entry set aside", {{"Quorlen/Quarantine/00000000000000000004.row", Enc(row), row}}},
      {"server's copy of a call a link server ended in",
       {{"Quorlen/Lost calls/KdrCom/00000000000000000005.row", Enc(row), row},
        {"Quorlen/Lost calls/Quarantine/00000000000000000006.row", Enc(row), row}}},
      // The converter's backup, a binary stream as its file routine writes it.
      {"encrypted backup of a history file",
       {{"Quorlen/Backup/5.04 Tran Files/TRN_20050301.enc_dat", TQVEncrypt(kOld).EncryptStream(record), record}}},
  };
}

const TKeptFileKind& KindNamed(const std::string& name) {
  for (const TKeptFileKind& kind : KeptFileKinds()) {
    if (kind.name == name) return kind;
  }
  ADD_FAILURE() << "no kind " << name;
  return KeptFileKinds().front();
}

// Kept content's lines are pieces of one thing; other files' line ends are the file's.
bool Pieces(const std::string& kind) { return KindNamed(kind).layout == TKeyFileLayout::KeptContent; }

// What a reader of a file of the kind sees under `key`.
std::string ReadKind(const std::string& kind, const std::string& content, const std::string& key) {
  if (KindNamed(kind).layout != TKeyFileLayout::EncryptedStream) return ReadUnder(content, key, Pieces(kind));
  std::string plain;
  return TQVEncrypt(key).TryDecryptStream(content, plain) ? plain : content;
}

// Under `key` a piece that fails the cipher's check: deterministically unreadable under the old key.
std::string KeptFailingUnderOld(const std::string& clear, const std::string& key) {
  for (;;) {
    const std::string line = Enc(clear, key);
    std::string plain;
    if (!TQVEncrypt(kOld).TryDecryptString(line, plain)) return line + "\r\n";
  }
}

class KeyBoundFilesTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    SetSysEventLog(&eventLog_);
    RearmKeyFetch();
    ASSERT_EQ(TQVEncrypt().GetCurrentKey(), kOld);
    ASSERT_TRUE(ForceDirectories(JoinPath(InstallDir(), "Trans")));
    ASSERT_TRUE(ForceDirectories(JoinPath(InstallDir(), "History")));
    TQVDatabase().VerifyAndUpgrade();
    SetKeyChangeSources({[] { return KeyBoundFiles({JoinPath(InstallDir(), "Trans")}); }, {}});
  }
  void TearDown() override {
    SetKeyChangeSources({});
    SetSysEventLog(nullptr);
    RearmKeyFetch();
    TempRootTest::TearDown();
  }

  // The gift settings file, below the root, where TGiftIni names it.
  std::string GiftFile() const { return MapPath(TGiftIni().FileName()).substr(root_.Path().size() + 1); }

  std::map<std::string, std::vector<TKindFile>> WriteEveryKind() {
    std::map<std::string, std::vector<TKindFile>> files = KindFiles();
    files["gift-card web settings"] = {{GiftFile(), "[MERCHANT DETAILS]\nWEBPASSWORD=" + Enc("web secret") + "\n", ""}};
    for (auto& [kind, list] : files) {
      for (const TKindFile& file : list) {
        const std::string path = root_.File(file.relative);
        EXPECT_TRUE(ForceDirectories(path.substr(0, path.find_last_of('/'))));
        root_.Write(file.relative, file.content);
      }
    }
    return files;
  }

  static bool Change(std::vector<TUnreadValue>& unreadable) {
    int rows = 0;
    return TEncryptionKey().ChangeKeyAndReEncrypt(kOld, kNew, {}, rows, &unreadable);
  }

  TSysEventLog eventLog_{"Quorlen Server"};
  testing::RunningKeyService service_;
  testing::PromptScript prompt_;
};

TEST_F(KeyBoundFilesTest, EveryKindIsFoundAndReadsUnderTheNewKeyAsItDidUnderTheOld) {
  const std::map<std::string, std::vector<TKindFile>> files = WriteEveryKind();
  // "LocalTran" is a polled folder too: its files are found once.
  const std::vector<TKeyBoundFile> found =
      KeyBoundFiles({JoinPath(InstallDir(), "Trans"), JoinPath(InstallDir(), "LocalTran")});
  for (const TKeptFileKind& kind : KeptFileKinds()) {
    SCOPED_TRACE(kind.name);
    const auto cases = files.find(kind.name);
    ASSERT_NE(cases, files.end()) << "a kind of kept file without its case";
    ASSERT_FALSE(cases->second.empty());
    for (const TKindFile& file : cases->second) {
      const std::string path = root_.File(file.relative);
      const bool foundAsKind = std::any_of(found.begin(), found.end(), [&](const TKeyBoundFile& f) {
        return f.path == path && f.kind == &kind;
      });
      EXPECT_TRUE(foundAsKind) << file.relative;
      if (!file.clear.empty()) {
        EXPECT_EQ(ReadKind(kind.name, file.content, kOld), file.clear) << file.relative;
      }
    }
  }
  EXPECT_EQ(found.size(), [&] {
    std::size_t n = 0;
    for (const auto& [kind, list] : files) n += list.size();
    return n;
  }());

  std::vector<TUnreadValue> unreadable;
  ASSERT_TRUE(Change(unreadable));
  EXPECT_TRUE(unreadable.empty()) << LeftBehindText(unreadable);
  EXPECT_TRUE(prompt_->Texts().empty());
  for (const auto& [kind, list] : files) {
    SCOPED_TRACE(kind);
    for (const TKindFile& file : list) {
      const std::string now = root_.Read(file.relative);
      if (!file.clear.empty()) {
        EXPECT_EQ(ReadKind(kind, now, kNew), file.clear) << file.relative;
      }
      // Nothing in it reads under the old key any more.
      if (file.clear != file.content) {
        EXPECT_NE(ReadKind(kind, now, kOld), file.clear) << file.relative;
      }
      EXPECT_FALSE(FileExists(root_.File(file.relative) + kKeyChangeTemporarySuffix));
    }
  }
  const std::string gift = root_.Read(GiftFile());
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(gift.substr(gift.find('=') + 1, gift.find_last_of('\n') - gift.find('=') - 1)),
            "web secret");
  const std::string record = root_.Read("FZ/SV_LOY_TRAN.dat");
  std::size_t at = 0;
  for (int column = 1; column < 9; ++column) at = record.find(" , ", at) + 3;
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(record.substr(at, record.find(" , ", at) - at)), "6035710000001234");
}

// A kept file under a key this installation never held, whole or in one
// piece: left byte for byte as it was, and named, file by file.
TEST_F(KeyBoundFilesTest, AKeptFileNotReadableUnderTheOldKeyStaysWholeAndIsNamed) {
  const std::string folder = "Quorlen/History/Set aside 2026-12-13 10-00-00/";
  ASSERT_TRUE(ForceDirectories(root_.File(folder)));
  const std::string foreign = Kept("C1,CLERK1,77,4111111111111111", kForeign);
  const std::string mixed = Kept("piece one") + KeptFailingUnderOld("piece two", kForeign);
  root_.Write(folder + "FOREIGN.req", foreign);
  root_.Write(folder + "MIXED.req", mixed);
  root_.Write(folder + "GOOD.req", Kept("C1,CLERK1,78,4111111111111111"));

  std::vector<TUnreadValue> unreadable;
  ASSERT_TRUE(Change(unreadable));
  EXPECT_EQ(root_.Read(folder + "FOREIGN.req"), foreign);
  EXPECT_EQ(root_.Read(folder + "MIXED.req"), mixed);
  EXPECT_EQ(ReadUnder(root_.Read(folder + "GOOD.req"), kNew, true), "C1,CLERK1,78,4111111111111111");
  std::vector<std::string> files;
  for (const TUnreadValue& value : unreadable) files.push_back(value.file);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{root_.File(folder + "FOREIGN.req"), root_.File(folder + "MIXED.req")}));
  const std::string text = LeftBehindText(unreadable);
  EXPECT_EQ(text.rfind("2 values could not be read under the previous key and were left as they were: 2 files (", 0), 0u)
      << text;
  EXPECT_NE(text.find(root_.File(folder + "FOREIGN.req")), std::string::npos);
}

TEST(LeftBehindTextTest, FilesOnceWithTheirCountsTheDatabaseByRowAndTheRestCounted) {
  std::vector<TUnreadValue> values = {{"/a.req", "line 1"}, {"/a.req", "line 2"}, {"", "QVID 7 ACCOUNT"}};
  EXPECT_EQ(LeftBehindText(values),
            "3 values could not be read under the previous key and were left as they were: 1 file (/a.req (2 "
            "values)); 1 card field of the transaction database (QVID 7 ACCOUNT)");
  EXPECT_EQ(LeftBehindText({{"/b.row", "the whole file: line 1 does not decrypt"}}),
            "1 value could not be read under the previous key and was left as it was: 1 file (/b.row)");
  EXPECT_EQ(LeftBehindText(values, TLeftBehindForm::Lines),
            "3 values could not be read under the previous key and were left as they were:\n1 file:\n/a.req (2 "
            "values)\n1 card field of the transaction database:\nQVID 7 ACCOUNT");
  values.clear();
  for (int i = 0; i < 12; ++i) values.push_back({"/f" + std::to_string(i), "line 1"});
  const std::string text = LeftBehindText(values);
  EXPECT_NE(text.find("/f9 and 2 more)"), std::string::npos) << text;
  EXPECT_EQ(text.find("/f10"), std::string::npos);
}

TEST(LooksEncryptedTest, OnlyTheCiphersOwnFormIsTaken) {
  EXPECT_TRUE(LooksEncrypted(Enc("4111111111111111")));
  EXPECT_TRUE(LooksEncrypted("  " + Enc("x") + " \r"));
  for (const std::string& line : {std::string(""), std::string("\"YTRNING\""), std::string("<QVXMLANS>"),
                                 std::string("C1,CLERK1,77,4111111111111111"), std::string("QUJDREVGR0g="), Enc("x").substr(4)}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(LooksEncrypted(line));
  }
}

}  // namespace
}  // namespace quorlen

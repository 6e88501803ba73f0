// The card-data key change over a seeded installation, with the real key
// service on a free loopback port and the prompt scripted.
#include "common/store/card_key_change.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/gift_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/sys_event_log.h"
#include "common/system/system_helpers.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/fixed_reply_peer.h"
#include "tests/support/running_key_service.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

// The key the service holds when a test starts, as SetUp asserts, and so the key seeded values are
// written under. kNew is the target of the changes, and kForeign is never given to the service, so
// a value under it must stay unreadable to a change.
constexpr const char* kOld = testing::kServiceKey;
constexpr const char* kNew = "fresh key";
constexpr const char* kForeign = "some other key";

// Columns read back, in this order, by Values.
constexpr const char* kColumns[] = {"ACCOUNT", "CHECK_ACCOUNTNO", "CHECK_CUSTOMERID", "CHECK_STATECODE",
                                    "CHECK_MICR", "CHECK_CHECKNO", "CHECK_ROUTINGDATA"};

// Runs real key changes over a temporary installation and checks the three places that must agree
// afterwards: the key the service holds, the stored values, and the files a change leaves behind.
// Seed writes values of each kind, Values reads them back in the same order, and ExpectSeeded
// compares them with Plain, so these must be edited together. Tests steer a change through the
// stage hook, the message pump and busy_, which SetUp and TearDown connect and disconnect.
class CardKeyChangeTest : public testing::TempRootTest {
 protected:
  // The service is a member, so it already exists when this runs. The key is asked for anew and
  // must be kOld before anything is stored; otherwise seeded rows and the values made by Enc would
  // lie under different keys.
  void SetUp() override {
    SetSysEventLog(&eventLog_);
    RearmKeyFetch();
    ASSERT_EQ(TQVEncrypt().GetCurrentKey(), kOld);
    ASSERT_TRUE(ForceDirectories(JoinPath(InstallDir(), "History")));
    TQVDatabase database;
    database.VerifyAndUpgrade();
    // The second source reads busy_ at the moment a change asks, so a test refuses a change just
    // by setting the text. The lambda holds `this`, which is why TearDown must replace the
    // sources.
    SetKeyChangeSources({[] { return KeyBoundFiles({JoinPath(InstallDir(), "Trans")}); }, [this] { return busy_; }});
  }
  // Takes back what was set outside the fixture. The event log pointer, the busy source and some
  // hooks or pumps refer to members of this fixture or to locals of a test, so leaving one set
  // would let a later test call into destroyed objects.
  void TearDown() override {
    SetKeyChangeSources({});
    SetKeyChangeStageHook({});
    SetSysEventLog(nullptr);
    SetMessagePump({});
    TQVDatabase::SetDefaultRetryPolicy({});
    RearmKeyFetch();
    TempRootTest::TearDown();
  }

  // Encrypting the same text again can give other bytes, which ForeignPassingUnderOld relies on.
  // To show that a stored value was left alone, keep its ciphertext and compare with that, not
  // with a second call.
  static std::string Enc(const std::string& plain, const std::string& key = kOld) {
    return TQVEncrypt(key).EncryptString(plain);
  }

  // One row through the server's insert, its check columns set as the
  // check writers and imports store them.
  static void AddRow(const std::string& account, const std::vector<std::string>& checks) {
    // The account is given plain and needs at least four characters, since its last four end the
    // masked form: 4111111111111111 gives XXXXXXXXXXXX1111.
    TQVDatabase database;
    TQVTransactionValues values;
    values.QVPROCESSOR = "1";
    values.TRANTYPE = "1";
    values.ACCOUNT = account;
    values.ACCOUNTX = "XXXXXXXXXXXX" + account.substr(account.size() - 4);
    values.AMT = "1000";
    database.InsertTransaction(values);
    std::string set;
    // Entry i goes to kColumns[i + 1], because index 0 is ACCOUNT, which the insert has filled.
    // Two checks give "CHECK_ACCOUNTNO = ?, CHECK_CUSTOMERID = ?"; more than six would run past
    // the array.
    for (std::size_t i = 0; i < checks.size(); ++i) set += std::string(i ? ", " : "") + kColumns[i + 1] + " = ?";
    // Without checks there is no update to run: a "set" with no column is not valid SQL. The
    // update finds the new row by the highest QVID, so a row given a high QVID by hand must be
    // inserted after the calls of this method.
    if (!set.empty()) {
      database.Exec("update QVTRANSACTION set " + set + " where QVID = (select max(QVID) from QVTRANSACTION)",
                    TQVParams(checks.begin(), checks.end()));
    }
  }

  // Puts values in four rows and in the files, in the order Plain lists them. The third row mixes
  // encrypted check values with plain ones, so a change has to tell them apart field by field.
  void Seed() {
    AddRow("4111111111111111", {Enc("12345678"), Enc("CUST1"), Enc("TX"), Enc("MICR1"), Enc("1001"), Enc("ROUTE1")});
    AddRow("5454545454545454", {});
    AddRow("6011000990139424", {Enc("87654321"), Enc("CUST2"), Enc("CA"), "T123456789T", "1002", "clear route"});
    // A row under a key this installation never held.
    AddRow("378282246310005", {});
    // AddRow has stored this account under the key in force, so it is overwritten here. As the
    // fourth row's first column it lands at index 3 * 7 = 21 of Values, the index ExpectSeeded
    // blanks.
    TQVDatabase database;
    database.Exec("update QVTRANSACTION set ACCOUNT = ? where QVID = (select max(QVID) from QVTRANSACTION)",
                  {Enc("378282246310005", kForeign)});

    root_.Write("Quorlen/Offline/Offline.req", Enc("offline line one") + "\r\n" + Enc("offline line two") + "\r\n");
    root_.Write("Quorlen/Trans/OFFLINE.err", Enc("offline error line") + "\r\n");
    root_.Write("FZ/SV_LOY_TRAN.dat", RecordLine("6035710000001234"));
    root_.Write("FZ/SV_LOY_TRAN.dat20261201_120000", RecordLine("6035710000005678"));
    root_.Write("Quorlen/History/Left at start-up 2026-12-13 10-00-00/pos1.req", Enc("\"1\",\"4111111111111111\"") + "\r\n");
    // MapPath gives a full path while root_.Write takes one below the root, so the root and its
    // slash are cut off: with a root of /tmp/r, /tmp/r/a/b.ini becomes a/b.ini.
    const std::string gift = MapPath(TGiftIni().FileName());
    ASSERT_TRUE(ForceDirectories(gift.substr(0, gift.find_last_of('/'))));
    root_.Write(gift.substr(root_.Path().size() + 1), "[MERCHANT DETAILS]\nWEBUSERNAME=clerk\nWEBPASSWORD=" +
                                                          Enc("web secret") + "\nWEBSESSIONID=" + Enc("session 42") + "\n");
  }

  // Twelve columns, each followed by " , ", the last one too; only the ninth is encrypted. The
  // line reads "c1 , c2 , ... c8 , (cipher) , c10 , c11 , c12 , " and then the line end. Values
  // finds the account by counting these separators.
  static std::string RecordLine(const std::string& account) {
    std::string line;
    for (int column = 1; column <= 12; ++column) line += (column == 9 ? Enc(account) : "c" + std::to_string(column)) + " , ";
    return line + "\r\n";
  }

  // Every seeded value, decrypted under `key` (a value that does not decrypt
  // comes back as it is stored).
  std::vector<std::string> Values(const std::string& key) const {
    const TQVEncrypt cipher(key);
    std::vector<std::string> values;
    TQVDatabase database;
    database.Exec("select ACCOUNT, CHECK_ACCOUNTNO, CHECK_CUSTOMERID, CHECK_STATECODE, CHECK_MICR, CHECK_CHECKNO, "
                  "CHECK_ROUTINGDATA from QVTRANSACTION order by QVID");
    // Column counts from 1. Each row adds seven entries, so column i of row r (from 0) is at index
    // 7 * r + i - 1; the tests use such indexes directly.
    for (bool row = database.First(); row; row = database.Next()) {
      for (int i = 1; i <= 7; ++i) values.push_back(cipher.DecryptString(database.Column(i).AsString()));
    }
    // Takes one value per line ended by CR LF, erasing each line once it is read. Text after the
    // last line end is not returned, so a file that lost its final line end would show up as a
    // missing value.
    const auto lines = [&](const std::string& file) {
      std::string content = root_.Read(file);
      for (std::size_t at; (at = content.find("\r\n")) != std::string::npos; content.erase(0, at + 2)) {
        values.push_back(cipher.DecryptString(content.substr(0, at)));
      }
    };
    lines("Quorlen/Offline/Offline.req");
    lines("Quorlen/Trans/OFFLINE.err");
    lines("Quorlen/History/Left at start-up 2026-12-13 10-00-00/pos1.req");
    for (const char* file : {"FZ/SV_LOY_TRAN.dat", "FZ/SV_LOY_TRAN.dat20261201_120000"}) {
      const std::string line = root_.Read(file);
      std::size_t start = 0;
      // Eight steps, each past one separator of three characters, bring `start` to the ninth
      // column; the value then runs up to the next separator.
      for (int column = 1; column < 9; ++column) start = line.find(" , ", start) + 3;
      values.push_back(cipher.DecryptString(line.substr(start, line.find(" , ", start) - start)));
    }
    const std::string gift = MapPath(TGiftIni().FileName()).substr(root_.Path().size() + 1);
    const std::string ini = root_.Read(gift);
    // Each value runs from behind its "NAME=" to the line feed, so both entries must be present
    // and end in one, as Seed writes them.
    for (const std::string key : {"WEBPASSWORD=", "WEBSESSIONID="}) {
      const std::size_t at = ini.find(key) + key.size();
      values.push_back(cipher.DecryptString(ini.substr(at, ini.find('\n', at) - at)));
    }
    return values;
  }

  // Holds 36 values: 4 rows of 7, then 8 from the files (two offline lines, one error line, one
  // history line, two loyalty accounts, two ini entries). Empty strings stand for check columns
  // that were not set.
  static std::vector<std::string> Plain() {
    return {"4111111111111111", "12345678", "CUST1", "TX", "MICR1", "1001", "ROUTE1",  //
            "5454545454545454", "", "", "", "", "", "",                                //
            "6011000990139424", "87654321", "CUST2", "CA", "T123456789T", "1002", "clear route",
            "", "", "", "", "", "", "",  // the foreign row, checked on its own
            "offline line one", "offline line two", "offline error line", "\"1\",\"4111111111111111\"",
            "6035710000001234", "6035710000005678", "web secret", "session 42"};
  }

  // The values as seeded, the foreign account left out.
  static void ExpectSeeded(std::vector<std::string> values) {
    // The size is checked first because index 21 is written next. A failed ASSERT returns from
    // this helper only; the calling test carries on with the failure recorded.
    ASSERT_EQ(values.size(), Plain().size());
    values[21] = "";
    EXPECT_EQ(values, Plain());
  }

  // The text for a missing row differs from any stored account, so a lost row fails a comparison
  // and does not pass as an empty value.
  static std::string StoredAccountOfLastRow() {
    TQVDatabase database;
    database.Exec("select ACCOUNT from QVTRANSACTION where QVID = (select max(QVID) from QVTRANSACTION)");
    return database.First() ? database.Column(1).AsString() : "<no row>";
  }

  // `plain` under kForeign, drawn until it also passes the padding check
  // under kOld, where it decrypts to noise holding a control character.
  static std::string ForeignPassingUnderOld(const std::string& plain) {
    // Each turn draws a new ciphertext. At about one pass in 256 for the padding check, this can
    // take several hundred turns. Noise without a control character is drawn again too: it might
    // look like text, and a change could then rightly re-encrypt it, making the tests fail by
    // chance.
    const TQVEncrypt old(kOld);
    for (;;) {
      const std::string value = Enc(plain, kForeign);
      std::string noise;
      if (!old.TryDecryptString(value, noise)) continue;
      for (const char c : noise) {
        // The cast matters where char is signed: a byte such as 0x90 would be negative there and
        // count as a control character. Tab is excepted because IsPlausibleText accepts it.
        if (static_cast<unsigned char>(c) < ' ' && c != '\t') return value;
      }
    }
  }

  // Rearms the fetch first, so that the answer is the key the service holds now and not one
  // fetched before a change.
  static std::string ServiceKey() {
    RearmKeyFetch();
    return TQVEncrypt().GetCurrentKey();
  }

  // Starts from kOld, so it suits only an installation still under that key; tests that go back
  // from kNew call TEncryptionKey themselves. The row count is dropped and no progress is
  // reported.
  static bool Change(const std::string& newKey, std::vector<TUnreadValue>* unreadable = nullptr) {
    int rows = 0;
    return TEncryptionKey().ChangeKeyAndReEncrypt(kOld, newKey, {}, rows, unreadable);
  }

  TSysEventLog eventLog_{"Quorlen Server"};
  testing::RunningKeyService service_;
  testing::PromptScript prompt_;
  // The refusal text given to a change through the source set in SetUp; empty means nothing is
  // being processed.
  std::string busy_;
};

// The plain run: a change succeeds without any box, the service moves to kNew, the seeded values
// read under it and the journal is gone. The foreign account is the one value reported.
TEST_F(CardKeyChangeTest, EveryValueEndsUnderTheNewKeyAndTheServiceHoldsIt) {
  Seed();
  testing::AuditCapture audit;
  const std::string foreign = Enc("378282246310005", kForeign);
  // Kept as stored before the change, since the account can only be shown untouched by its bytes.
  const std::string foreignStored = StoredAccountOfLastRow();
  TQVDatabase before;
  before.Exec("select max(QVID) from QVTRANSACTION");
  ASSERT_TRUE(before.First());
  // The place as a change names it: for a row with QVID 4 it is "QVID 4 ACCOUNT". The same text is
  // looked for in the list and in the audit.
  const std::string foreignRow = "QVID " + before.Column(1).AsString() + " ACCOUNT";

  std::vector<TUnreadValue> unreadable;
  ASSERT_TRUE(Change(kNew, &unreadable));
  EXPECT_TRUE(prompt_->Texts().empty());
  EXPECT_EQ(ServiceKey(), kNew);
  ExpectSeeded(Values(kNew));
  EXPECT_FALSE(FileExists(KeyChangeJournalPath()));

  // The foreign account and the plain check values stay as stored; only the
  // foreign one is reported, by its row, and audited. The foreign account is
  // read as stored: about one time in 256 it passes the padding check under
  // the new key too and would read as noise.
  EXPECT_EQ(StoredAccountOfLastRow(), foreignStored);
  const std::vector<std::string> after = Values(kNew);
  // Index 2 * 7 + 4 = 18: the fifth column, CHECK_MICR, of the third row, which was seeded plain.
  EXPECT_EQ(after[18], "T123456789T");
  ASSERT_EQ(unreadable.size(), 1u);
  // For a value in the database the first field is empty, and the second names row and column.
  EXPECT_EQ(unreadable[0], (TUnreadValue{"", foreignRow}));
  bool audited = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) audited = audited || text.find(foreignRow) != std::string::npos;
  }
  EXPECT_TRUE(audited);
  // Nothing readable under the old key is left.
  const std::vector<std::string> underOld = Values(kOld);
  // Samples the first and the last value of the list, one from the database and one from the ini
  // file. Under the wrong key a value comes back either as stored or as noise, so inequality is
  // all that can be asked.
  EXPECT_NE(underOld[0], "4111111111111111");
  EXPECT_NE(underOld.back(), "session 42");
}

// Values under a key this installation never held that pass the padding
// check under the old key by chance: in each place a value can be, the
// change leaves them as stored and names them; nothing else is touched.
TEST_F(CardKeyChangeTest, NoiseFromAValueUnderAnotherKeyIsNeverReEncrypted) {
  // One such value for each kind of place: a check column, an account, a line of a file, a loyalty
  // record and an ini entry. Each sits beside readable data where the place allows it, to show
  // that the neighbours still move.
  const std::string customer = ForeignPassingUnderOld("CUST9");
  const std::string account = ForeignPassingUnderOld("4111111111111111");
  const std::string line = ForeignPassingUnderOld("offline line");
  const std::string record = ForeignPassingUnderOld("6035710000009999");
  const std::string password = ForeignPassingUnderOld("web secret");
  AddRow("4111111111111111", {Enc("12345678"), customer});
  // A row stored without its masked account, so no last four digits tell.
  TQVDatabase().Exec("insert into QVTRANSACTION (QVID, ACCOUNT) values (1000, ?)", {account});
  root_.Write("Quorlen/Offline/Offline.req", Enc("offline line one") + "\r\n" + line + "\r\n");
  std::string loyalty;
  for (int column = 1; column <= 12; ++column) loyalty += (column == 9 ? record : "c" + std::to_string(column)) + " , ";
  root_.Write("FZ/SV_LOY_TRAN.dat", loyalty + "\r\n");
  const std::string gift = MapPath(TGiftIni().FileName());
  ASSERT_TRUE(ForceDirectories(gift.substr(0, gift.find_last_of('/'))));
  root_.Write(gift.substr(root_.Path().size() + 1), "[MERCHANT DETAILS]\nWEBPASSWORD=" + password + "\n");

  std::vector<TUnreadValue> unreadable;
  ASSERT_TRUE(Change(kNew, &unreadable));
  // Five, one for each value drawn above. The readable account, check number and offline line must
  // not be among them.
  EXPECT_EQ(unreadable.size(), 5u) << LeftBehindText(unreadable);
  TQVDatabase database;
  // Leaves out the row inserted by hand as 1000, so the row AddRow made is the one read.
  database.Exec("select CHECK_CUSTOMERID, CHECK_ACCOUNTNO from QVTRANSACTION where QVID < 1000");
  ASSERT_TRUE(database.First());
  EXPECT_EQ(database.Column(1).AsString(), customer);
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(database.Column(2).AsString()), "12345678");
  database.Exec("select ACCOUNT from QVTRANSACTION where QVID = 1000");
  ASSERT_TRUE(database.First());
  EXPECT_EQ(database.Column(1).AsString(), account);
  const std::string offline = root_.Read("Quorlen/Offline/Offline.req");
  // Everything behind the first line end must be the foreign line byte for byte, while the first
  // line has moved to the new key.
  EXPECT_EQ(offline.substr(offline.find("\r\n") + 2), line + "\r\n");
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(offline.substr(0, offline.find("\r\n"))), "offline line one");
  EXPECT_NE(root_.Read("FZ/SV_LOY_TRAN.dat").find(" , " + record + " , "), std::string::npos);
  EXPECT_NE(root_.Read(gift.substr(root_.Path().size() + 1)).find("WEBPASSWORD=" + password + "\n"), std::string::npos);
}

// One way for a change to fail: `arrange` sets the obstacle up just before the change, and the
// loop that runs the cases clears it away after.
struct FailureCase {
  const char* name;
  std::function<void()> arrange;
  const char* newKey;
  const char* message;  // the start of the one box shown
};

TEST_F(CardKeyChangeTest, AFailureLeavesEveryValueAndTheKeyAsTheyWere) {
  // The obstacles strike at different points. The trigger aborts the update of the third row by
  // QVID, so the whole transaction must go back. The blank key holds only spaces, a tab and a
  // control character, so it is not empty but is still refused. The hook throws at "stored", so a
  // change must also bring the service back to kOld. The busy text is shown as it is, without the
  // usual lead.
  const FailureCase cases[] = {
      {"third row",
       [] {
         TQVDatabase().Exec("create trigger refuse_third before update on QVTRANSACTION "
                            "when old.QVID = (select QVID from QVTRANSACTION order by QVID limit 1 offset 2) "
                            "begin select raise(abort, 'row three refused'); end");
       },
       kNew, "An Error occurred during the encryption process.  row three refused"},
      {"blank key", [] {}, " \t\x01 ", "Invalid new key"},
      {"file not replaceable",
       [this] {
         // A directory that is not empty, under the name of the temporary, cannot be replaced by a
         // file, so the write of that temporary fails.
         ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/Trans/OFFLINE.err.keychange/in the way")));
       },
       kNew, "An Error occurred during the encryption process.  Cannot write"},
      {"failure after the store",
       [] {
         SetKeyChangeStageHook([](const std::string& stage) {
           if (stage == "stored") throw EQuorlenError("commit failed");
         });
       },
       kNew, "An Error occurred during the encryption process.  commit failed"},
      {"busy processing", [this] { busy_ = "Requests are being processed."; }, kNew,
       "Requests are being processed."},
  };
  // Seeded once for all cases: each must leave the data as it found it, so a value altered by one
  // case also fails those after it.
  Seed();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The raw bytes are kept because Values compares plain text only; a line encrypted again under
    // the same key would read alike and still have been rewritten.
    const std::string offline = root_.Read("Quorlen/Offline/Offline.req");
    c.arrange();
    prompt_->ClearShown();
    EXPECT_FALSE(Change(c.newKey));
    ASSERT_EQ(prompt_->Texts().size(), 1u);
    // rfind from position 0 matches only at the start, which makes this a prefix test; what
    // follows the prefix may vary.
    EXPECT_EQ(prompt_->Texts()[0].rfind(c.message, 0), 0u) << prompt_->Texts()[0];
    EXPECT_EQ(ServiceKey(), kOld);
    ExpectSeeded(Values(kOld));
    EXPECT_EQ(root_.Read("Quorlen/Offline/Offline.req"), offline);
    EXPECT_FALSE(FileExists(root_.File("Quorlen/Offline/Offline.req.keychange")));
    EXPECT_FALSE(FileExists(KeyChangeJournalPath()));
    // All obstacles are removed after each case, whichever was set, so that the next one meets
    // only its own.
    TQVDatabase().Exec("drop trigger if exists refuse_third");
    std::filesystem::remove_all(root_.File("Quorlen/Trans/OFFLINE.err.keychange"));
    busy_.clear();
    SetKeyChangeStageHook({});
  }
}

// Two refusals from outside the change: a key service that does not confirm the store, and a
// database another connection is writing to.
TEST_F(CardKeyChangeTest, ARefusedStoreOrAHeldWriteLockChangesNothing) {
  Seed();
  {
    SCOPED_TRACE("refused store");
    testing::FixedReplyPeer peer("not the echo");
    // Copied into a string before the variable is set, since the pointer getenv returns may not
    // outlast that. The real port is put back before ServiceKey is called, which would otherwise
    // ask the peer.
    const std::string port = std::getenv(KeyServicePortVariable);
    ::setenv(KeyServicePortVariable, std::to_string(peer.Port()).c_str(), 1);
    EXPECT_FALSE(Change(kNew));
    ::setenv(KeyServicePortVariable, port.c_str(), 1);
    EXPECT_EQ(prompt_->Texts(), std::vector<std::string>{"Unable to save new encryption key to registry!"});
    EXPECT_EQ(ServiceKey(), kOld);
    ExpectSeeded(Values(kOld));
    EXPECT_FALSE(FileExists(KeyChangeJournalPath()));
  }
  {
    SCOPED_TRACE("write lock held");
    prompt_->ClearShown();
    // Keeps the wait short, as the lock is held until the change has given up. TearDown restores
    // the default policy.
    TQVDatabase::SetDefaultRetryPolicy({2, std::chrono::milliseconds(1)});
    TQVDatabase holder;
    // Takes SQLite's write lock at once, without writing a row. It has to be released after the
    // change and before the fixture's later work.
    holder.Exec("BEGIN IMMEDIATE");
    EXPECT_FALSE(Change(kNew));
    holder.Exec("ROLLBACK");
    ASSERT_EQ(prompt_->Texts().size(), 1u);
    EXPECT_EQ(prompt_->Texts()[0].rfind("An Error occurred during the encryption process.  ", 0), 0u);
    EXPECT_EQ(ServiceKey(), kOld);
    ExpectSeeded(Values(kOld));
  }
}

std::string AuditText(const TEventLogEntry& entry) {
  std::string text;
  for (const std::string& part : entry.strings) text += part + "\n";
  return text;
}

// What a change leaves below the root besides what it changes: its
// temporaries, unfinished writes of them or of its journal, and the journal.
std::vector<std::string> KeyChangeLeftovers(const std::string& root) {
  // Matches ".keychange" anywhere in a name, so it finds "Offline.req.keychange" as well as an
  // unfinished ".pos1.req.keychange.(digits).tmp".
  std::vector<std::string> found;
  std::error_code error;
  // Uses the error code forms, which do not throw: a folder that cannot be read ends the walk, and
  // what was found until then is returned.
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find(".keychange") != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

// A child process runs the change and is killed at each step of it in turn
// (once the journal holds a state, or a temporary was written or renamed);
// the next start-up finishes or undoes it, as the key the service holds
// says, leaves nothing of the change behind, and says which in the trace and
// the audit.
TEST_F(CardKeyChangeTest, ACrashIsFinishedOrUndoneAtTheNextStart) {
  // The dividing line is "committed". A kill at "stored" or sooner is undone and must end with the
  // service on kOld; from "committed" on, the change is finished under kNew.
  const struct {
    const char* stage;
    const char* keyAfter;
    const char* traced;
  } cases[] = {
      {"preparing", kOld, "was undone"},
      {kKeyChangeFilePrepared, kOld, "was undone"},
      {"prepared", kOld, "was undone"},
      {"storing", kOld, "was undone"},
      {"stored", kOld, "was undone"},
      {"committed", kNew, "was finished"},
      {kKeyChangeFileRenamed, kNew, "was finished"},
  };
  Seed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    // The hook is set in the child only, so recovery in the parent runs without it. SIGKILL cannot
    // be caught, so no destructor or handler in the child tidies up, as in a real crash.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string stage = c.stage;
      SetKeyChangeStageHook([stage](const std::string& reached) {
        if (reached == stage) ::raise(SIGKILL);
      });
      (void)Change(kNew);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Shows that the stage was reached: a child whose change ran through ends by _exit(0), which
    // is no signal, and fails here. The journal must exist even at "preparing", since recovery
    // reads it.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(FileExists(KeyChangeJournalPath()));

    // The captures start after the kill, so the single audit entry expected below comes from
    // recovery.
    testing::TraceCapture trace;
    testing::AuditCapture audit;
    RecoverKeyChangeAtStartup();
    EXPECT_EQ(KeyChangeLeftovers(root_.Path()), std::vector<std::string>{});
    EXPECT_EQ(ServiceKey(), c.keyAfter);
    ExpectSeeded(Values(c.keyAfter));
    EXPECT_TRUE(trace.Contains(c.traced));
    ASSERT_EQ(audit.Entries().size(), 1u);
    EXPECT_NE(AuditText(audit.Entries()[0]).find(c.traced), std::string::npos) << AuditText(audit.Entries()[0]);
    // Back to the old key for the next case.
    if (std::string(c.keyAfter) == kNew) {
      // Called directly because Change starts from kOld. The next case needs values and service
      // under kOld again.
      int rows = 0;
      ASSERT_TRUE(TEncryptionKey().ChangeKeyAndReEncrypt(kNew, kOld, {}, rows));
    }
  }
}

// An earlier version wrote a change's temporaries before its journal: a
// kill then left them, under a key never stored, with no journal to name
// them. The next start removes them (and an unfinished write of one) and
// says the change was undone.
TEST_F(CardKeyChangeTest, TemporariesNoJournalNamesAreRemovedAtTheNextStart) {
  Seed();
  const std::string kept = "Quorlen/History/Left at start-up 2026-12-13 10-00-00/pos1.req";
  // The original must come through byte for byte; only the files beside it may go.
  const std::string before = root_.Read(kept);
  root_.Write(kept + ".keychange", Enc("\"1\",\"4111111111111111\"", kNew) + "\r\n");
  root_.Write("Quorlen/History/Left at start-up 2026-12-13 10-00-00/.pos1.req.keychange.0123456789abcdef01234567.tmp",
              Enc("\"1\",\"4111", kNew));
  root_.Write("Quorlen/Offline/Offline.req.keychange", Enc("offline line one", kNew) + "\r\n");
  // Two whole temporaries and one unfinished write, the 3 files the trace must name below.
  ASSERT_EQ(KeyChangeLeftovers(root_.Path()).size(), 3u);

  testing::TraceCapture trace;
  testing::AuditCapture audit;
  RecoverKeyChangeAtStartup();
  EXPECT_EQ(KeyChangeLeftovers(root_.Path()), std::vector<std::string>{});
  EXPECT_EQ(root_.Read(kept), before);
  EXPECT_EQ(ServiceKey(), kOld);
  ExpectSeeded(Values(kOld));
  EXPECT_TRUE(trace.Contains("An interrupted card-data key change was undone: it had written 3 files"));
  ASSERT_EQ(audit.Entries().size(), 1u);
  EXPECT_NE(AuditText(audit.Entries()[0]).find("was undone"), std::string::npos) << AuditText(audit.Entries()[0]);

  // Nothing left: a start says nothing.
  testing::TraceCapture quiet;
  // A second start finds nothing to undo, so it must not report a change again.
  RecoverKeyChangeAtStartup();
  EXPECT_FALSE(quiet.Contains("card-data key change"));
}

TEST_F(CardKeyChangeTest, ProgressAfterEveryRowAndMessagesEveryHundred) {
  {
    SCOPED_TRACE("no rows");
    // Starts at -1 so that the 0 expected below must have been written by the call. Even with no
    // rows the service moves to the new key.
    int rows = -1;
    EXPECT_TRUE(TEncryptionKey().ChangeKeyAndReEncrypt(kOld, kNew, {}, rows));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(ServiceKey(), kNew);
    // Puts the service back on kOld, since the rows inserted next are encrypted under it.
    ASSERT_TRUE(TEncryptionKey().ChangeKeyOnly(kNew, kOld));
  }
  {
    TQVDatabase database;
    database.RunWriteTransaction([&] {
      for (int i = 0; i < 250; ++i) {
        database.Exec("insert into QVTRANSACTION (QVID, ACCOUNT, ACCOUNTX) values (?, ?, 'XXXXXXXXXXXX1111')",
                      {i + 1, Enc("4111111111111111")});
      }
    });
  }
  int done = 0;
  std::vector<int> pumpedAt;
  std::vector<int> calls;
  // Records how many rows had been reported each time the pump ran. The result 100, 200 also fixes
  // the order: a pump that ran before the row's progress call would record 99 and 199. None comes
  // at 250, which is no full hundred.
  SetMessagePump([&] { pumpedAt.push_back(done); });
  int rows = 0;
  ASSERT_TRUE(TEncryptionKey().ChangeKeyAndReEncrypt(
      kOld, kNew, [&](int d, int total) { calls.push_back(total), done = d; }, rows));
  EXPECT_EQ(rows, 250);
  EXPECT_EQ(calls.size(), 250u);
  EXPECT_EQ(calls.back(), 250);
  EXPECT_EQ(pumpedAt, (std::vector<int>{100, 200}));
  TQVDatabase database;
  database.Exec("select ACCOUNT from QVTRANSACTION where QVID = 250");
  ASSERT_TRUE(database.First());
  EXPECT_EQ(TQVEncrypt(kNew).DecryptString(database.Column(1).AsString()), "4111111111111111");
}

// With no rows, nothing speaks against any key, so the answer is true. Later nine rows are under
// kOld and one under kForeign: one odd row does not rule out kOld, and one readable row is not
// enough for kForeign.
TEST_F(CardKeyChangeTest, StoredCardsReadUnderTheKeyTheyWereWrittenUnderOnly) {
  EXPECT_TRUE(StoredCardsReadableUnder(kNew));  // nothing stored yet
  for (int i = 0; i < 9; ++i) AddRow("4111111111111111", {});
  EXPECT_TRUE(StoredCardsReadableUnder(kOld));
  EXPECT_FALSE(StoredCardsReadableUnder(kNew));
  EXPECT_FALSE(StoredCardsReadableUnder(kForeign));
  // One row under a foreign key among them does not make the key wrong.
  AddRow("378282246310005", {});
  TQVDatabase database;
  database.Exec("update QVTRANSACTION set ACCOUNT = ? where QVID = (select max(QVID) from QVTRANSACTION)",
                {Enc("378282246310005", kForeign)});
  EXPECT_TRUE(StoredCardsReadableUnder(kOld));
  EXPECT_FALSE(StoredCardsReadableUnder(kForeign));
}

// Needs neither service nor database, as both keys are passed in. What does not decrypt under the
// first key, such as "T123T" or an empty value, comes back unchanged.
TEST(ReEncryptValueTest, ReadableValuesMoveToTheNewKeyOthersStay) {
  TEncryptionKey key;
  const std::string value = TQVEncrypt("a").EncryptString("4111111111111111");
  EXPECT_EQ(TQVEncrypt("b").DecryptString(key.ReEncryptValue(value, "a", "b")), "4111111111111111");
  EXPECT_EQ(key.ReEncryptValue("T123T", "a", "b"), "T123T");
  EXPECT_EQ(key.ReEncryptValue("", "a", "b"), "");
  // Text of every kind a field holds (UTF-8 or Latin-1) moves; a value whose
  // plain bytes are no text (what a wrong key's noise nearly always is) stays.
  for (const std::string& plain : {std::string("O'Brien & Søn, tab\there"), std::string("~!@#$%^*()_+{}|:<>?"),
                                  std::string("\xE2\x82\xAC 12,50"), std::string("M\xFCller \xE9t\xE9")}) {
    SCOPED_TRACE(plain);
    EXPECT_TRUE(IsPlausibleText(plain));
    EXPECT_EQ(TQVEncrypt("b").DecryptString(key.ReEncryptValue(TQVEncrypt("a").EncryptString(plain), "a", "b")), plain);
  }
  // The lengths are given where a zero byte would end the string early, and "12\x00" is split from
  // "34" so that the digits are not read into the escape. The others hold DEL, a C1 control byte,
  // an encoded surrogate, a UTF-8 sequence cut short, and line ends, which are refused although
  // tab is accepted.
  for (const std::string& plain : {std::string("1234\x01", 5), std::string("12\x00" "34", 5), std::string("ab\x7F"),
                                  std::string("a\x85z"), std::string("\xED\xA0\x80"),
                                  std::string("ab\xE2\x82"), std::string("line\r\n")}) {
    SCOPED_TRACE(::testing::PrintToString(plain));
    EXPECT_FALSE(IsPlausibleText(plain));
    // Decrypts correctly under "a", so only the look of the plain bytes keeps it back. Comparing
    // with the kept ciphertext shows it was not encrypted again.
    const std::string stored = TQVEncrypt("a").EncryptString(plain);
    EXPECT_EQ(key.ReEncryptValue(stored, "a", "b"), stored);
  }
}

}  // namespace
}  // namespace quorlen

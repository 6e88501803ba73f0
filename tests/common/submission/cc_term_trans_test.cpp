/*
 * Tests how a terminal writes a request file: which name it gets, in which folder, in what form,
 * and what happens when no server is there to read it. The fixture stops the clock at one second,
 * so names are known beforehand and requests compete for the same one. WriteRequestFile settles
 * the folder, in local mode sees to it that a server runs, finds a free name and writes the text;
 * it returns the path of the answer to wait for. The tests then read the folder back, in one case
 * with the server's own reader.
 */
#include "common/submission/cc_term_trans.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/submission/answer_wait.h"
#include "platform/process.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/request.h"
#include "tests/common/submission/submission_fixture.h"
#include "tests/support/scripted_prompt.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::SubmissionTest;

const char* const kMerchantFolder = "C:\\Quorlen\\Transactions\\Merchant1";

// The computer's part of the name the tests expect. The last byte of the buffer stays zero, so a
// name cut short still ends; on an error or an empty name "CC" is used, and the tests then expect
// the terminal to do the same.
std::string HostName() {
  char host[256] = {};
  return ::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' ? host : "CC";
}

// Gives an empty list for a folder that does not exist, as the error goes into the ignored code
// and the loop has nothing to visit. Hidden files are listed too, so a temporary file left behind
// would be noticed.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CCTermTransTest : public SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    // 14:30:05 gives the 143005 of the base name. With the clock fixed, requests written in one
    // test share their second and so their base name.
    testing::FixClock(2024, 5, 6, 14, 30, 5);
    base_ = HostName() + "_143005";
  }

  // A terminal on another machine writing into the merchant folder.
  std::string UseMerchantFolder() {
    const std::string folder = Folder("Quorlen/Transactions/Merchant1");
    EXPECT_TRUE(ForceDirectories(folder));
    UseServerFolder(kMerchantFolder);
    return folder;
  }

  std::string Write(const std::string& line, const std::string& requestExtension = "req",
                    const std::string& answerExtension = "ans") {
    return TCCTermTrans().WriteRequestFile(line, requestExtension, answerExtension);
  }

  std::string base_;
};

TEST_F(CCTermTransTest, TheBaseNameIsTheComputerAndTheTimeOfDay) {
  EXPECT_EQ(TCCTermTrans::MakeBaseFileName(), base_);
}

// Which name a new request gets beside the files already in the folder, named
// by what follows the base name.
TEST_F(CCTermTransTest, ANameIsUsedOnlyWhileNoneOfItsFilesExists) {
  // Each row fills the folder, writes one request and expects the first name that none of its own
  // kind's files occupies. In the last row .req bars the bare name, then _1.hld, _2.ans and _3.qvh
  // bar the next three, which leaves _4. Another kind's extension does not bar a name, but another
  // letter case does.
  struct Case {
    const char* name;
    const char* requestExtension;
    const char* answerExtension;
    std::vector<std::string> existing;
    const char* suffix;
  } cases[] = {
      {"a free folder", "req", "ans", {}, ""},
      {"a request waiting from the same second", "req", "ans", {".req"}, "_1"},
      {"a request the server holds", "req", "ans", {".hld"}, "_1"},
      {"a stale answer", "req", "ans", {".ans"}, "_1"},
      {"an answer the server is writing", "req", "ans", {".qvh"}, "_1"},
      {"the server's own spelling of an XML answer", "qvr", "qva", {".QVA"}, "_1"},
      {"an XML request held", "qvr", "qva", {".QVHLD"}, "_1"},
      {"a query held", "QVXMLREQ", "QVXMLANS", {".QVXMLHLD"}, "_1"},
      {"a request in another case", "req", "ans", {".REQ"}, "_1"},
      {"files of other kinds do not count", "req", "ans", {".QVA", ".QVXMLHLD"}, ""},
      {"each name tested in turn", "req", "ans", {".req", "_1.hld", "_2.ans", "_3.qvh"}, "_4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = UseMerchantFolder();
    for (const std::string& existing : c.existing) root_.Write("Quorlen/Transactions/Merchant1/" + base_ + existing, "old");
    const std::string name = base_ + c.suffix;
    const std::string answer = Write("\"QV_SALE\"", c.requestExtension, c.answerExtension);
    EXPECT_EQ(answer, JoinPath(folder, name + "." + c.answerExtension));
    EXPECT_TRUE(FileExists(JoinPath(folder, name + "." + c.requestExtension)));
    for (const std::string& existing : c.existing) {
      EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + existing), "old") << existing;
    }
    EXPECT_EQ(FolderNames(folder).size(), c.existing.size() + 1) << "nothing else, no hidden file left";
    std::filesystem::remove_all(folder);
  }
}

TEST_F(CCTermTransTest, TwoRequestsInOneSecondGetTheirOwnNames) {
  const std::string folder = UseMerchantFolder();
  StartKeyService();
  const std::string first = Write("\"QV_SALE\",\"\",\"1.00\"");
  const std::string second = Write("\"QV_SALE\",\"\",\"2.00\"");
  EXPECT_EQ(first, JoinPath(folder, base_ + ".ans"));
  EXPECT_EQ(second, JoinPath(folder, base_ + "_1.ans"));
  // The wait is given the answer's path alone and derives the request and hold names from it, so
  // the suffix _1 has to carry over to both.
  const TAnswerWait wait(second, 0, 90);
  EXPECT_EQ(wait.RequestPath(), JoinPath(folder, base_ + "_1.req"));
  EXPECT_EQ(wait.HoldPath(), JoinPath(folder, base_ + "_1.hld"));
  EXPECT_EQ(DecryptedRequest(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".req")), "\"QV_SALE\",\"\",\"1.00\"");
  EXPECT_EQ(DecryptedRequest(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + "_1.req")),
            "\"QV_SALE\",\"\",\"2.00\"");
}

TEST_F(CCTermTransTest, WithEveryNameTakenNothingIsReplaced) {
  const std::string folder = UseMerchantFolder();
  root_.Write("Quorlen/Transactions/Merchant1/" + base_ + ".req", "pending 0");
  // The limit is 1000: the bare name and the suffixes 1 to 1000 make the 1001 files counted at the
  // end.
  for (int i = 1; i <= TCCTermTrans::kMaxNameSuffix; ++i) {
    root_.Write("Quorlen/Transactions/Merchant1/" + base_ + "_" + std::to_string(i) + ".req",
                "pending " + std::to_string(i));
  }
  try {
    Write("\"QV_SALE\"");
    FAIL() << "no error";
  } catch (const EQuorlenError& e) {
    EXPECT_EQ(std::string(e.what()), "No free request file name in " + folder);
  }
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".req"), "pending 0");
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + "_1000.req"), "pending 1000");
  EXPECT_EQ(FolderNames(folder).size(), 1001u);
}

// TRANSACTIONDIR as the settings hold it, mapped to this machine.
TEST_F(CCTermTransTest, TheServersFolderIsMappedFromItsWindowsPath) {
  const std::string folder = Folder("Quorlen/Transactions/Merchant1");
  ASSERT_TRUE(ForceDirectories(folder));
  // The same folder spelled four ways: plain, with a backslash at the end, in other letter case
  // and inside quotes. Each has to lead to the one folder made above.
  for (const char* setting : {"C:\\Quorlen\\Transactions\\Merchant1", "C:\\Quorlen\\Transactions\\Merchant1\\",
                              "c:\\QUORLEN\\transactions\\MERCHANT1", "\"C:\\Quorlen\\Transactions\\Merchant1\""}) {
    SCOPED_TRACE(setting);
    UseServerFolder(setting);
    EXPECT_EQ(Write("\"GETCLIENTINFO\"", "QVXMLREQ", "QVXMLANS"), JoinPath(folder, base_ + ".QVXMLANS"));
    EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".QVXMLREQ"), "\"GETCLIENTINFO\"\r\n");
    // Frees the name; otherwise the next setting would get _1.
    std::filesystem::remove(JoinPath(folder, base_ + ".QVXMLREQ"));
  }
}

TEST_F(CCTermTransTest, AMissingFolderRaisesAndWritesNothing) {
  for (const char* setting : {"C:\\Nowhere", ""}) {
    SCOPED_TRACE(setting);
    UseServerFolder(setting);
    EXPECT_THROW(Write("\"GETCLIENTINFO\"", "QVXMLREQ", "QVXMLANS"), EQuorlenError);
  }
  // The missing folder must not be created, nor the request fall into the working folder, where no
  // server would look for it.
  EXPECT_FALSE(DirectoryExists(Folder("Nowhere")));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_FALSE(FileExists(JoinPath(cwd, base_ + ".QVXMLREQ")));
}

TEST_F(CCTermTransTest, TheLocalFolderIsCreatedAndTheWorkingFolderStays) {
  ServerRuns();
  // The working folder belongs to the whole process; a change made while writing would shift
  // relative paths elsewhere in the program.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  const std::string answer = Write("\"GETCLIENTINFO\"", "QVXMLREQ", "QVXMLANS");
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(answer, JoinPath(Folder("Quorlen/LocalTran"), base_ + ".QVXMLANS"));
  EXPECT_EQ(root_.Read("Quorlen/LocalTran/" + base_ + ".QVXMLREQ"), "\"GETCLIENTINFO\"\r\n");
}

TEST_F(CCTermTransTest, ALocalFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
  ServerRuns();
  // A plain file under the folder's name makes creating the folder fail.
  root_.Write("Quorlen/LocalTran", "a file in the way");
  // Takes the place of the clerk's dialog and notes what it is asked to show. The failure is told
  // twice, to the clerk by the prompt and to the caller by the exception.
  testing::PromptScript prompt;
  EXPECT_THROW(Write("\"GETCLIENTINFO\"", "QVXMLREQ", "QVXMLANS"), EQuorlenError);
  ASSERT_EQ(prompt->Shown().size(), 1u);
  EXPECT_EQ(prompt->Shown()[0].text, "Error creating local transaction folder");
  EXPECT_EQ(prompt->Shown()[0].caption, "Error");
  EXPECT_EQ(prompt->Shown()[0].icon, TPromptIcon::Warning);
  EXPECT_EQ(root_.Read("Quorlen/LocalTran"), "a file in the way");
}

// Card data never lies in the folder in clear; a query carries none.
TEST_F(CCTermTransTest, RequestsOfCardDataAreEncryptedQueriesAreClear) {
  const std::string folder = UseMerchantFolder();
  StartKeyService();
  const std::string line = "\"QV_SALE\",\"\",\"10.00\",\"\",\"  12 Main St \",\"\",\"\",\"\",\"4111111111111111\",\"1229\"";
  Write(line);
  Write("<QVTRANSACTION><TRANSACTION/></QVTRANSACTION>", "qvr", "qva");
  Write("\"REPORTDETAIL\",\"\"", "QVXMLREQ", "QVXMLANS");
  const std::string request = root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".req");
  EXPECT_EQ(DecryptedRequest(request), line);
  std::string clear;
  // The last two bytes are the line end; they are cut off so that a failure to decrypt comes from
  // the key and not from them.
  EXPECT_FALSE(TQVEncrypt(testing::DefaultKey()).TryDecryptString(request.substr(0, request.size() - 2), clear))
      << "under the card-data key, not the default key";
  EXPECT_EQ(DecryptedRequest(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".qvr")),
            "<QVTRANSACTION><TRANSACTION/></QVTRANSACTION>");
  EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + base_ + ".QVXMLREQ"), "\"REPORTDETAIL\",\"\"\r\n");
  (void)folder;
}

// A quote inside a value is doubled, so 12 "A" St becomes "12 ""A"" St"; blanks and commas stay as
// they are, since the outer quotes enclose them.
TEST_F(CCTermTransTest, FieldsAreQuotedAsTheServersReaderReadsThem) {
  struct Case {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"  blanks kept  ", "\"  blanks kept  \""},
      {"12 \"A\" St", "\"12 \"\"A\"\" St\""},
      {"a,b", "\"a,b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(TCCTermTrans::Quote(c.value), c.quoted) << c.value;
  // A request is one line, so a line break inside a field would end it early; CR and LF each
  // raise, alone or together.
  for (const char* value : {"two\r\nlines", "line\nfeed", "carriage\rreturn"}) {
    try {
      TCCTermTrans::Quote(value);
      ADD_FAILURE() << "no error for " << value;
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Invalid character in request field");
    }
  }
}

// The server's own reader takes the encrypted file and finds every field
// where the terminal put it, a quote inside a value included.
TEST_F(CCTermTransTest, TheServersReaderReadsTheEncryptedRequestFieldByField) {
  const std::string folder = UseMerchantFolder();
  StartKeyService();
  std::string line;
  const std::vector<std::string> fields = {"QV_SALE", "",   "10.00",     "12345",     "12 \"A\" St, Apt 2", "123",
                                           "R1-77",   "",   "4111111111111111", "1229", "CLERK 9",            ""};
  // The comma goes before each field but the first. Testing for an empty line works because Quote
  // gives at least two quote characters, even for an empty field.
  for (const std::string& field : fields) line += (line.empty() ? "" : ",") + TCCTermTrans::Quote(field);
  const std::string answer = Write(line);
  const std::string request = answer.substr(0, answer.size() - 3) + "req";

  TICVQVRequestFile reader;
  TRequest taken(TRequest::kFileRequest, request, "", "", nullptr);
  // Load takes the request as the server does: afterwards its content lies under the .hld name,
  // which is read below.
  ASSERT_TRUE(reader.Load(taken));
  ASSERT_EQ(reader.Count(), 1);
  TQVTran tran;
  ASSERT_TRUE(reader.GetTran(0, tran));
  EXPECT_EQ(tran.AMOUNT, "10.00");
  // The reader gives the address in capitals, with the doubled quotes single again and the comma
  // still part of the field.
  EXPECT_EQ(tran.ADDRESS, "12 \"A\" ST, APT 2");
  EXPECT_EQ(tran.ACCOUNT, "4111111111111111");
  EXPECT_EQ(tran.EXPIRATION, "1229");
  EXPECT_EQ(tran.CLERK, "CLERK 9");
  EXPECT_EQ(reader.Fields().at(4), "12 \"A\" ST, APT 2");
  std::string held;
  ASSERT_TRUE(ReadWholeFile(answer.substr(0, answer.size() - 3) + "hld", held));
  // The hold file keeps the encrypted text, so the account number must not be found in it.
  EXPECT_EQ(held.find("4111111111111111"), std::string::npos);
  (void)folder;
}

// In local mode a server that does not run is started first, by its path
// beside this program and with an argument vector, and the request is written
// once it runs. One that cannot be started, or does not come up within the
// start's wait, gets no request at all: the clerk is told at once, and no
// file is left for a later server to send.
TEST_F(CCTermTransTest, LocalModeStartsTheServerWhenItDoesNotRunAndWritesOnlyForOneThatRuns) {
  struct Case {
    const char* name;
    bool serverRuns;  // before the request
    bool stub;        // a program to start beside this one
    bool comesUp;     // the started program takes the server's place
  } cases[] = {{"the server runs", true, false, false},
               {"the started server comes up", false, true, true},
               {"the started server never comes up", false, true, false},
               {"no server program to start", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Folder("stub-started").c_str());
    std::filesystem::remove_all(Folder("Quorlen/LocalTran"));
    const std::string stub = c.stub ? WriteServerStub() : ProgramPath("QorlnSrv.exe");
    // Without a file at this path the start fails at once.
    if (!c.stub) ::unlink(stub.c_str());
    if (c.serverRuns) ServerRuns();
    // The start's wait on a clock of the test's own: each wait moves it on.
    auto clock = std::chrono::steady_clock::now();
    std::chrono::milliseconds waited{0};
    TSubmissionServices services = DefaultSubmissionServices();
    services.now = [&] { return clock; };
    // Called for each pause while the terminal waits for the server it started. It first gives the
    // real process up to 30 s of true time (3000 times 10 ms) to leave its mark, then lets the
    // server come up if the case says so, and last moves the test's clock on.
    services.wait = [&](std::chrono::milliseconds time) {
      for (int i = 0; i < 3000 && !FileExists(Folder("stub-started")); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(FolderNames(Folder("Quorlen/LocalTran")).empty()) << "nothing is written before the server runs";
      if (c.comesUp) ServerRuns();
      clock += time;
      waited += time;
    };
    std::string error;
    try {
      TCCTermTrans(services).WriteRequestFile("\"GETCLIENTINFO\"", "QVXMLREQ", "QVXMLANS");
    } catch (const EQuorlenError& raised) {
      error = raised.what();
    }
    // A request is written just when a server runs in the end; in the other two cases the folder
    // stays empty and an error tells why.
    const bool written = c.serverRuns || c.comesUp;
    EXPECT_EQ(FolderNames(Folder("Quorlen/LocalTran")).size(), written ? 1u : 0u);
    EXPECT_EQ(error.empty(), written) << error;
    if (!written) {
      // rfind from position 0 tests the beginning alone; more words may follow the clerk's text.
      EXPECT_EQ(error.rfind(kServerNotRunningClerkText, 0), 0u) << error;
    }
    EXPECT_EQ(FileExists(Folder("stub-started")), c.stub);
    if (c.stub) {
      EXPECT_EQ(root_.Read("stub-started"), stub + "|0\n");
    }
    // A start that came up is not waited for longer; one that never comes up, the start's wait.
    if (c.stub && !c.comesUp) {
      // Measured on the test's clock; the limit is the default one, since the test replaces no
      // more than now and wait.
      EXPECT_GE(waited, TSubmissionServices{}.serverStartWait);
    }
    if (c.comesUp) {
      EXPECT_LT(waited, TSubmissionServices{}.serverStartWait);
    }
    if (!c.stub && !c.serverRuns) {
      EXPECT_EQ(waited, 0ms) << "a program that cannot start is not waited for";
    }
    // The lock and the stub both have to go, or the next case would find a server running or a
    // program to start.
    ReleaseServer();
    if (c.stub) ::unlink(stub.c_str());
  }
}

}  // namespace
}  // namespace quorlen

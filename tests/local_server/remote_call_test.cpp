// Calls that cross into a test server process started on demand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"
#include "common/com/com_marshal.h"
#include "common/system/windows_integration.h"
#include "platform/error_info.h"
#include "platform/system_root.h"
#include "tests/local_server/echo_objects.h"
#include "tests/local_server/test_server_fixture.h"

namespace quorlen::testing {
namespace {

// These tests create objects by class id and call them in a separate server process, where the
// echo objects answer with a text built from the method name and the arguments they received.
// Comparing that text with one built on this side shows whether the values crossed intact and in
// order. Some tests use the typed interfaces and others call TRemoteObject::Invoke directly, which
// lets them send a slot, name or kinds that a typed call would not. The rest cover failed calls,
// failed creation and the conditions under which a program is started.
class RemoteCallTest : public TestServerFixture {};

// Distinct values for every argument position, so a swapped or dropped
// argument shows in the echo.
TCallValues ArgumentsFor(const std::string& kinds) {
  TCallValues values(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Position 0 gets -100003 and position 1 gets -200006. Adding 1 keeps the first value from
    // being zero, and the cast keeps the multiplication signed.
    values[i].integer = -100003 * static_cast<int>(i + 1);
    // An out position also starts with a text, such as "before9", because the echo repeats what
    // the caller held there before the call.
    values[i].text = IsOutKind(kinds[i]) ? "before" + std::to_string(i) : "arg " + std::to_string(i);
  }
  return values;
}

// For LastItemReviewReq with outIndex 9 this gives "[before9]LastItemReviewReq(arg 0,arg 1,...,arg
// 8)": the old out value in brackets, then the in arguments joined by commas.
std::string ExpectedEcho(const TComMethod& method, const TCallValues& sent, std::size_t outIndex) {
  std::string text = "[" + sent[outIndex].text + "]" + method.name + "(";
  const std::string kinds = method.kinds;
  bool first = true;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Out positions are left out of the list, so the comma depends on a flag and not on the index
    // being zero.
    if (IsOutKind(kinds[i])) continue;
    if (!first) text += ",";
    text += kinds[i] == arg_kind::Integer ? std::to_string(sent[i].integer) : sent[i].text;
    first = false;
  }
  return text + ")";
}

// Every method of every interface, through the same remote path the proxies take.
void CheckEveryMethod(const char* classId, std::span<const TComMethod> methods) {
  // One object takes all the calls in slot order, so for the general interfaces StartServer and
  // StopServer run before the later methods.
  std::shared_ptr<TRemoteObject> object;
  ASSERT_EQ(CreateLocalServerObject(classId, object), S_OK) << classId;
  for (std::size_t index = 0; index < methods.size(); ++index) {
    const TComMethod& method = methods[index];
    const TCallValues sent = ArgumentsFor(method.kinds);
    // Invoke writes its results into the values it is given, so the untouched copy is kept for the
    // comparison.
    TCallValues values = sent;
    ASSERT_EQ(object->Invoke(index, method.name, method.kinds, values), S_OK) << method.name;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (method.kinds[i] == arg_kind::TextOut) {
        EXPECT_EQ(values[i].text, ExpectedEcho(method, sent, i)) << method.name;
      } else if (method.kinds[i] == arg_kind::IntegerOut) {
        EXPECT_EQ(values[i].integer, kComTrue) << method.name;
      } else {
        // In arguments must come back unchanged on the caller's side. Integers that went in are
        // checked through the echo, since every method here that takes one also has a text out.
        EXPECT_EQ(values[i].text, sent[i].text) << method.name;
      }
    }
  }
}

TEST_F(RemoteCallTest, EveryMethodOfEveryInterfaceCarriesItsArgumentsInOrder) {
  CheckEveryMethod("QuorlenTest.Retail", ComMethodsOf(static_cast<const IRetail*>(nullptr)));
  CheckEveryMethod("QuorlenTest.StoreValue", ComMethodsOf(static_cast<const IStoreValue*>(nullptr)));
  CheckEveryMethod("QuorlenTest.General", ComMethodsOf(static_cast<const kdrcom::IGeneral*>(nullptr)));
  CheckEveryMethod("QuorlenTest.FzGeneral", ComMethodsOf(static_cast<const fennickcom::IGeneral*>(nullptr)));
}

TEST_F(RemoteCallTest, TypedProxyCarriesIntegersTextsAndOutValues) {
  // Nothing runs until the first object is created, so the second check shows that creation
  // started the process.
  EXPECT_FALSE(ServerRunning());
  std::shared_ptr<IRetail> retail;
  ASSERT_EQ(CreateRetailObject("QuorlenTest.Retail", retail), S_OK);
  EXPECT_TRUE(ServerRunning());

  // The length is given because the text contains a null byte, at which a plain C string would
  // end. The seven bytes also include 0xff and the comma that the echo uses as its separator.
  const std::string binary("a\0b\xff, c", 7);
  std::string appCode = "old";
  // The two integers are the limits of a 32-bit int. The lower one is written as a subtraction
  // because 2147483648 does not fit an int before the minus sign applies.
  ASSERT_EQ(retail->CCPurchaseReq(kComTrue, kComFalse, kComTrue, kComFalse, kComTrue, kComFalse, 2147483647,
                                  -2147483647 - 1, "12345", binary, "R1", "", "", "", "", "", "", "", "", "",
                                  "", "", "", "u1", "u2", "u3", appCode),
            S_OK);
  // The booleans appear as the integers -1 and 0, and the earlier "old" shows that the out text
  // also travels to the server.
  EXPECT_EQ(appCode, EchoText("old", "CCPurchaseReq",
                              {"-1", "0", "-1", "0", "-1", "0", "2147483647", "-2147483648", "12345", binary,
                               "R1", "", "", "", "", "", "", "", "", "", "", "", "", "u1", "u2", "u3"}));

  std::string failReason = "reason in";
  // Starting from zero makes sure that a true value afterwards came from the call.
  ComBool success = 0;
  ASSERT_EQ(retail->LastItemReviewReq("r", "s", "c", "m", "b", "t", "1", "2", "3", failReason, success), S_OK);
  EXPECT_EQ(failReason, EchoText("reason in", "LastItemReviewReq", {"r", "s", "c", "m", "b", "t", "1", "2", "3"}));
  EXPECT_EQ(success, kComTrue);
}

TEST_F(RemoteCallTest, FailedCallGivesItsCodeAndTextAndLeavesOutValues) {
  std::shared_ptr<IStoreValue> storeValue;
  ASSERT_EQ(CreateStoreValueObject("QuorlenTest.StoreValue", storeValue), S_OK);
  std::string responseCode = "kept";
  // Error information belongs to the thread, so a text left from earlier work is cleared before
  // the call under test.
  ClearThreadErrorInfo();
  // The text "FAIL" in the eighth place makes the echo object report a failure; "SILENT" in the
  // same place below makes it fail without a text.
  EXPECT_EQ(storeValue->SVRedemptionReq("1", "2", "3", "4", "5", "6", 7, "FAIL", "9", "1000", "TIP", "", "",
                                        responseCode),
            kEchoFailure);
  EXPECT_EQ(responseCode, "kept");
  EXPECT_EQ(OleErrorText(), kEchoFailureText);
  EXPECT_EQ(OleErrorText(), "No extended error description available") << "reading takes the text away";
  std::string text;

  // A failure without error information leaves none, not an earlier text.
  SetThreadErrorInfo("stale");
  EXPECT_EQ(storeValue->SVBalInquiryReq("1", "2", "3", "4", "5", "6", 7, "SILENT", "9", "0", "", "", "",
                                        responseCode),
            kSilentFailure);
  EXPECT_FALSE(TakeThreadErrorInfo(text));

  // The object still serves after a failed call.
  EXPECT_EQ(storeValue->SVBalInquiryReq("1", "2", "3", "4", "5", "6", 7, "8", "9", "0", "", "", "", responseCode),
            S_OK);
}

TEST_F(RemoteCallTest, ObjectsOfOneServerShareOneProcess) {
  std::shared_ptr<kdrcom::IGeneral> first, second;
  ASSERT_EQ(kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", first), S_OK);
  ASSERT_EQ(kdrcom::CreateGeneralObject("quorlentest.pidgeneral", second), S_OK) << "class ids ignore case";
  std::string a, b;
  ASSERT_EQ(first->GetVersionInfo(a), S_OK);
  ASSERT_EQ(second->GetVersionInfo(b), S_OK);
  // Each object reports the process it lives in, so equal texts mean that both live in the same
  // one.
  EXPECT_EQ(a, b);
  // Searching backwards from position 0 can match only at the start. This prefix check also rules
  // out two empty texts passing as equal.
  EXPECT_EQ(a.rfind("pid ", 0), 0u);
}

TEST_F(RemoteCallTest, CreationFailuresHaveCodesAndTexts) {
  struct Case {
    const char* classId;
    const char* programPath;  // registered first when not null
    HRESULT expected;
    const char* text;
  };
  // The rows fail at successive stages: no registration is found, the registered program cannot be
  // started, or the server runs but does not offer the class.
  const Case cases[] = {
      {"Nobody.Retail", nullptr, local_server_error::ClassNotRegistered, "Class not registered"},
      {"NoDot", nullptr, local_server_error::ClassNotRegistered, "Class not registered"},
      {"Missing.Retail", "/nonexistent/program", local_server_error::ServerExecFailure, "Server execution failed"},
      {"QuorlenTest.Unknown", QUORLEN_TEST_SERVER_PATH, local_server_error::ClassNotAvailable,
       "Class not available from its server"},
  };
  for (const Case& c : cases) {
    if (c.programPath != nullptr) {
      ASSERT_TRUE(RegisterLocalServerClass(c.classId, c.programPath));
    }
    std::shared_ptr<IRetail> retail;
    EXPECT_EQ(CreateRetailObject(c.classId, retail), c.expected) << c.classId;
    EXPECT_EQ(retail, nullptr);
    std::string text;
    // The error text must be there for each row, and taking it also leaves the thread without one
    // for the next row.
    ASSERT_TRUE(TakeThreadErrorInfo(text)) << c.classId;
    EXPECT_EQ(text, c.text);
  }
}

// The registration lies in the root, which the group writes: a program it
// names in a folder others may write, or one others may write, is never run.
TEST_F(RemoteCallTest, AProgramOthersMayHaveChangedIsNeverStarted) {
  // The planted script appends to this file when it runs, so the file's absence at the end shows
  // that neither copy was started.
  const std::string ran = root_.File("ran.txt");
  // Each row breaks one condition and keeps the other: first a folder its group may write holding
  // a file with mode 0755, then a folder with mode 0755 holding a file its group may write.
  const struct {
    const char* folder;
    unsigned folderMode;
    unsigned fileMode;
  } cases[] = {{"shared", 02770, 0755}, {"open", 0755, 0775}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string program = root_.File(std::string(c.folder) + "/QuorlenTest");
    root_.Write(std::string(c.folder) + "/QuorlenTest", "#!/bin/sh\necho ran >> '" + ran + "'\n");
    // Both modes leave the script executable, so the refusal cannot come from a missing execute
    // permission.
    ASSERT_EQ(::chmod(program.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(root_.File(c.folder).c_str(), c.folderMode), 0);
    ASSERT_TRUE(RegisterLocalServerClass("Planted.Retail", program));
    std::shared_ptr<IRetail> retail;
    EXPECT_EQ(CreateRetailObject("Planted.Retail", retail), local_server_error::ServerExecFailure);
  }
  EXPECT_FALSE(FileExists(ran));
}

TEST_F(RemoteCallTest, AServerThatNeverListensFailsAfterTheStartLimit) {
  // The program starts, but serves another name: nobody answers on this socket.
  ASSERT_TRUE(RegisterLocalServerClass("Other.Retail", QUORLEN_TEST_SERVER_PATH));
  TCreateOptions options;
  // The short limit keeps the test quick, because the whole wait has to pass before creation gives
  // up.
  options.startLimit = std::chrono::milliseconds(300);
  const auto started = MonotonicNow();
  std::shared_ptr<IRetail> retail;
  EXPECT_EQ(CreateRetailObject("Other.Retail", retail, options), local_server_error::ServerExecFailure);
  // The bound is ten times the limit, which leaves room for a slow machine but still catches a
  // wait that ignores the option.
  EXPECT_LT(MonotonicNow() - started, std::chrono::seconds(3));
  EXPECT_EQ(OleErrorText(), "Server execution failed");
}

TEST_F(RemoteCallTest, ServerRefusesACallThatDoesNotMatchItsTable) {
  std::shared_ptr<TRemoteObject> object;
  ASSERT_EQ(CreateLocalServerObject("QuorlenTest.General", object), S_OK);
  TCallValues none;
  // Slot 0 is StartServer. The name travels with the slot number, so a caller whose table is in
  // another order is refused instead of reaching the wrong method.
  EXPECT_EQ(object->Invoke(0, "StopServer", "", none), local_server_error::MemberNotFound) << "wrong name";
  EXPECT_EQ(object->Invoke(99, "StartServer", "", none), local_server_error::MemberNotFound) << "no such slot";
  // One value goes with the one kind, so the request is consistent in itself and only disagrees
  // with the server's table, where StartServer takes nothing.
  TCallValues one(1);
  EXPECT_EQ(object->Invoke(0, "StartServer", "t", one), local_server_error::InvalidArgument) << "wrong kinds";
  // The same object answers a correct call after three refusals, so a mismatch costs the caller
  // only that call.
  EXPECT_EQ(object->Invoke(0, "StartServer", "", none), S_OK);
}

}  // namespace
}  // namespace quorlen::testing

// The pieces of the update checker's run: size texts and progress, file
// names and addresses, the signature check and the progress notification.
#include <gtest/gtest.h>

#include <string>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"
#include "tests/tools/maintenance/update_server_peer.h"
#include "tools/maintenance/byte_size_text.h"
#include "tools/maintenance/update_check.h"
#include "tools/maintenance/update_download.h"
#include "tools/maintenance/update_names.h"
#include "tools/maintenance/update_signature.h"

namespace quorlen {
namespace {

using testing::UpdateServer;

// A file that cannot be read fails the test without stopping it, and the caller goes on with
// whatever was read. The name is appended to the peer's update folder, so "../tls/ca.pem" reaches
// the folder beside it.
std::string Fixed(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(UpdateServer::FixedFile(name), bytes)) << name;
  return bytes;
}

TEST(ByteSizeText, ThreeTruncatedDigitsInUnitsOf1024) {
  // Digits are cut, not rounded: 23506 / 1024 is 22.955 and shows as 22.9. A unit is left once its
  // whole part would need four digits: 1023999 is still 999 KB, but 1024000 is exactly 1000 KB and
  // so becomes 0.97 MB. Plain bytes are the exception and run up to 1023.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},           {532, "532 bytes"},        {1023, "1023 bytes"},
               {1024, "1.00 KB"},        {1340, "1.30 KB"},         {23506, "22.9 KB"},
               {1000000, "976 KB"},      {1023999, "999 KB"},       {1024000, "0.97 MB"},
               {2400016, "2.28 MB"},     {2400000000, "2.23 GB"},   {1099511627776, "1.00 TB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ByteSizeText, ProgressWithAndWithoutATotal) {
  // 512 of 1000 is 51.2 percent, shown as position 51. With a total of 0 there is nothing to
  // divide by, so the text gives only the amount and the position stays 0.
  const TProgressView part = ProgressOf(512, 1000);
  EXPECT_EQ(part.text, "512 bytes of 1000 bytes");
  EXPECT_EQ(part.position, 51);
  const TProgressView noTotal = ProgressOf(23506, 0);
  EXPECT_EQ(noTotal.text, "22.9 KB");
  EXPECT_EQ(noTotal.position, 0);
  // The amount times 100 is far beyond 32 bits, so the percentage needs wider arithmetic.
  EXPECT_EQ(ProgressOf(2400000000, 2400000000).position, 100);
}

TEST(UpdateNames, OnlyPlainNamesAreUsed) {
  // Dots are refused only when they are the whole name, and "%2F" is not taken as a slash: the
  // address encodes its percent sign again, giving "%252F".
  for (const char* good : {"QVUpdate613.bin", "Quorlen 6.1.3 Setup.exe", "a..b", "..x", "%2F"}) {
    EXPECT_TRUE(IsPlainFileName(good)) << good;
  }
  // Both kinds of slash are refused, as are control characters, with 0x7F among them.
  for (const char* bad : {"", ".", "..", "../x", "sub/x", "sub\\x", "/etc/passwd", "x\ny", "x\x7f"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
}

TEST(UpdateNames, TheNameIsPercentEncodedBelowTheUpdatePath) {
  EXPECT_EQ(UpdateAddress("https://update.example:8443", "QVUpgradeInfo.upd"),
            "https://update.example:8443/qvupdate/QVUpgradeInfo.upd");
  // A bare # or ? would end the path of the address, so both must be encoded. The slash closing
  // the base is not doubled.
  EXPECT_EQ(UpdateAddress("https://update.example/", "Setup 6.1.3#1?.exe"),
            "https://update.example/qvupdate/Setup%206.1.3%231%3F.exe");
  EXPECT_EQ(UpdateAddress("https://h", "\xe9%"), "https://h/qvupdate/%E9%25");
}

TEST(UpdateSignature, ThePublicKeyIsTheBodyOfItsKeyFile) {
  const std::string pem = Fixed("signing.pub");
  const auto fromPem = ParseUpdatePublicKey(pem);
  ASSERT_TRUE(fromPem);
  // Cuts out the second line of the key file, the one between the first two line breaks; this
  // holds as long as the body is a single line.
  const std::size_t begin = pem.find('\n') + 1;
  const auto fromBody = ParseUpdatePublicKey(pem.substr(begin, pem.find('\n', begin) - begin));
  ASSERT_TRUE(fromBody);
  EXPECT_EQ(*fromPem, *fromBody);
  // Being valid base64 is not enough: "AAAA" stands for 3 bytes, while an Ed25519 key has 32.
  for (const char* bad : {"", "not base64 at all!", "MCowBQYDK2VwAyEA", "AAAA"}) {
    EXPECT_FALSE(ParseUpdatePublicKey(bad)) << bad;
  }
  // A key of another kind (the test CA's RSA certificate body is no Ed25519 key).
  EXPECT_FALSE(ParseUpdatePublicKey(Fixed("../tls/ca.pem")));
}

TEST(UpdateSignature, OnlyTheSignersSignatureOfTheWholeFileVerifies) {
  testing::TempRoot root;
  const auto key = ParseUpdatePublicKey(Fixed("signing.pub"));
  ASSERT_TRUE(key);
  const std::string good = Fixed("QVUpdate613.bin");
  const std::string signature = Fixed("QVUpdate613.bin.sig");
  root.Write("good.bin", good);
  // Same length, only the last byte differs, so a check that skipped the end of the file would be
  // caught.
  root.Write("changed.bin", good.substr(0, good.size() - 1) + "x");
  root.Write("bad.bin", Fixed("QVBadSig.bin"));
  EXPECT_TRUE(VerifyUpdateFile(root.File("good.bin"), signature, *key));
  EXPECT_FALSE(VerifyUpdateFile(root.File("changed.bin"), signature, *key));
  // Checked against the signature that comes with it, not the one of the good file.
  EXPECT_FALSE(VerifyUpdateFile(root.File("bad.bin"), Fixed("QVBadSig.bin.sig"), *key));
  EXPECT_FALSE(VerifyUpdateFile(root.File("good.bin"), signature.substr(1), *key));
  EXPECT_FALSE(VerifyUpdateFile(root.File("missing.bin"), signature, *key));
}

TEST(UpdateDownload, AnUpdateFileIsTakenUpToTheSizeItsDefinitionStates) {
  // A plain byte count is an exact limit, but a rounded size gets room for its cut digits: 850 KB
  // allows 851 KB, and 1.2 MB allows 1 + 0.3 + 1 = 2.3 MB. Text that is empty, unreadable or too
  // large falls back to the ceiling.
  const struct {
    const char* text;
    std::uint64_t limit;
  } cases[] = {{"6000", 6000},
               {" 6000 bytes", 6000},
               {"850 KB", 851 * 1024},
               {"1.2 MB", 1024 * 1024 + 3 * 1024 * 1024 / 10 + 1024 * 1024},
               {"2 GB", kUpdateFileCeiling},
               {"99999999999999999999999", kUpdateFileCeiling},
               {"", kUpdateFileCeiling},
               {"big", kUpdateFileCeiling}};
  for (const auto& c : cases) EXPECT_EQ(UpdateFileLimits(c.text).maxBytes, c.limit) << c.text;
}

// An update file longer than its definition states, or one that never ends,
// is stopped at the limit and nothing of it is left behind.
TEST(UpdateDownload, ALongerOrEndlessUpdateFileIsRefusedAndRemoved) {
  testing::TempRoot root;
  // The script makes QVNoSig.bin endless, so only the size limit can end that download.
  const UpdateServer server(root.File("server"), R"({"endless": ["QVNoSig.bin"]})");
  ASSERT_GT(server.Port(), 0);
  TEfsNetTransport transport;
  // The server's certificate comes from the test CA, which the transport has to be told to accept.
  transport.caBundle = testing::TestCaBundle();
  const std::string target = root.File("QVUpdate613.bin");
  const std::string url = server.Location() + "/qvupdate/";
  std::string failure;
  EXPECT_FALSE(DownloadToFile(url + "QVUpdate613.bin", target, transport, UpdateFileLimits("5000"), {}, &failure));
  EXPECT_FALSE(FileExists(target));
  EXPECT_EQ(failure, "the file is larger than the 5000 bytes allowed");
  // Emptied so that the text checked next can only come from the second download.
  failure.clear();
  EXPECT_FALSE(DownloadToFile(url + "QVNoSig.bin", target, transport, UpdateFileLimits("10 KB"), {}, &failure));
  EXPECT_FALSE(FileExists(target));
  EXPECT_NE(failure.find("larger than"), std::string::npos) << failure;
  // The same file passes with 6000 allowed, so the first refusal was due to its limit of 5000, and
  // a refused download does not block a later one to the same target.
  EXPECT_TRUE(DownloadToFile(url + "QVUpdate613.bin", target, transport, UpdateFileLimits("6000")));
  EXPECT_TRUE(FileExists(target));
}

TEST(UpdateProgress, TheNotificationShowsPumpsAndStopsOnceCancelled) {
  CCallback callback;
  int position = -1;
  std::string text;
  int pumps = 0;
  // Returning true means carry on; hooks that are not set are skipped.
  EXPECT_TRUE(callback.OnProgress(1, 2));  // no controls yet: nothing to show
  callback.ProgressControl = [&](int p) { position = p; };
  callback.StatusControl = [&](const std::string& t) { text = t; };
  callback.Pump = [&] { ++pumps; };
  EXPECT_TRUE(callback.OnProgress(512, 1000));
  EXPECT_EQ(position, 51);
  EXPECT_EQ(text, "512 bytes of 1000 bytes");
  EXPECT_EQ(pumps, 1);
  callback.Cancelled = true;
  EXPECT_FALSE(callback.OnProgress(600, 1000));
  // 600 of 1000 would be 60, so the unchanged 51 shows that a cancelled run touches neither the
  // controls nor the pump.
  EXPECT_EQ(position, 51);
  EXPECT_EQ(pumps, 1);
}

}  // namespace
}  // namespace quorlen

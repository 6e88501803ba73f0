/*
 * Exercises TQVEncrypt: text and file encryption, the hex scramblers, and the key material file
 * the scramblers take their keys from. Encrypted output is checked along two paths, through the
 * class's own decryption and through DecryptByLayout, which rebuilds the plain text with Nettle
 * alone, so a change of format that still round-trips is noticed. Texts are Base64 and go through
 * Base64Decode first, while files hold the raw stream. The fixture changes process-wide state, the
 * key service port and the key fetch, and TearDown has to undo both before the next test.
 */
#include "common/crypto/qv_encrypt.h"

#include <arpa/inet.h>
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/key_unavailable.h"
#include "common/base/qv_constants.h"
#include "platform/system_root.h"
#include "tests/support/free_port.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Every object here works under a pass phrase of its own; the key service is
// pointed at a port where nothing listens, so no test reaches a real one.
class QVEncryptTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // The port is asked for first, because a fatal failure here returns before the environment is
    // changed. A port of 0 means that none could be had.
    ASSERT_NE(nobody_.Port(), 0);  // a port could be bound
    ::setenv(KeyServicePortVariable, std::to_string(nobody_.Port()).c_str(), 1);
    // The rearm follows the change of the port variable, here and in TearDown, so that a fetch
    // made under the earlier port does not decide for the next one.
    RearmKeyFetch();
  }
  void TearDown() override {
    ::unsetenv(KeyServicePortVariable);
    RearmKeyFetch();
    testing::TempRootTest::TearDown();
  }

  // Strict on purpose: the update fails on a character outside the alphabet and the final call on
  // a text that ends within a group, so malformed output is reported and not quietly shortened.
  static std::string Base64Decode(const std::string& text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // BASE64_DECODE_LENGTH is an upper bound, not the exact size. For 24 characters it gives 18
    // bytes although a padded text of that length may hold only 16, hence the resize to the
    // reported length.
    std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
    size_t length = out.size();
    EXPECT_TRUE(base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(out.data()),
                                     text.size(), text.data()));
    EXPECT_TRUE(base64_decode_final(&ctx));
    out.resize(length);
    return out;
  }

  // Decrypts a stream as the layout documents it, with Nettle directly.
  static std::string DecryptByLayout(const std::string& stream, const std::string& passphrase) {
    // The Blowfish key is the 16-byte MD5 digest of the pass phrase, so a phrase of any length
    // gives a key of the same size.
    uint8_t key[16];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, passphrase.size(), reinterpret_cast<const uint8_t*>(passphrase.data()));
    md5_digest(&md5, sizeof key, key);
    blowfish_ctx bf;
    blowfish_set_key(&bf, sizeof key, key);
    uint8_t iv[8];
    // The first 8 bytes are the initial block and the rest is cipher text. The stream must hold at
    // least 16 bytes, since the padding is read from the last byte of the remainder.
    std::copy(stream.begin(), stream.begin() + 8, iv);
    std::string plain(stream.size() - 8, '\0');
    cbc_decrypt(&bf, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), 8, iv, plain.size(),
                reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(stream.data()) + 8);
    // The last byte tells how many bytes of padding there are, and each of them holds that count:
    // "1234567" ends in one byte 1, "12345678" in eight bytes 8.
    const auto padding = static_cast<uint8_t>(plain.back());
    EXPECT_GE(padding, 1);
    EXPECT_LE(padding, 8);
    EXPECT_EQ(plain.substr(plain.size() - padding), std::string(padding, static_cast<char>(padding)));
    return plain.substr(0, plain.size() - padding);
  }

  // The key is repeated over the text, so byte i meets key[i % key.size()]. The key must not be
  // empty, because the remainder would divide by zero.
  static std::string Xor(const std::string& text, const std::string& key) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) out += static_cast<char>(text[i] ^ key[i % key.size()]);
    return out;
  }

 private:
  // Built with the fixture and so before SetUp asks for its port, and kept until after TearDown.
  const testing::ClosedPort nobody_;
};

TEST_F(QVEncryptTest, BlankTextsEncryptToNothingAndDecryptToNothing) {
  TQVEncrypt e("pass phrase");
  // Blank covers more than spaces: tabs, line ends and the control character 1 count too, so a
  // text made of these alone encrypts to the empty string.
  for (const std::string& blank : {std::string(), std::string("   "), std::string(" \t\r\n\x01 ")}) {
    EXPECT_EQ(e.EncryptString(blank), "") << '"' << blank << '"';
    EXPECT_EQ(e.DecryptString(blank), "") << '"' << blank << '"';
  }
}

TEST_F(QVEncryptTest, RoundTripsKeepEveryByte) {
  TQVEncrypt e("pass phrase");
  // Blanks at either end are kept when the text has other characters. "exactly8" fills a block and
  // so needs a second one for its padding, and the 1000 characters run over 125 blocks.
  for (const std::string& text :
       {std::string("4111111111111111"), std::string("   5500000000000004"), std::string("x"),
        std::string("exactly8"), std::string("trailing blanks   "), std::string("\xE9t\xE9 \xFF\x80", 6),
        std::string(1000, 'Z')}) {
    const std::string encrypted = e.EncryptString(text);
    ASSERT_FALSE(encrypted.empty()) << text;
    EXPECT_EQ(e.DecryptString(encrypted), text);
  }
}

// Each call draws a new initial block, which changes all the cipher text after it. Both results
// still decrypt because the stream carries its own initial block.
TEST_F(QVEncryptTest, SameTextEncryptsDifferentlyEachTime) {
  TQVEncrypt e("pass phrase");
  const std::string a = e.EncryptString("4111111111111111");
  const std::string b = e.EncryptString("4111111111111111");
  EXPECT_NE(a, b);
  EXPECT_EQ(e.DecryptString(a), "4111111111111111");
  EXPECT_EQ(e.DecryptString(b), "4111111111111111");
}

// The initial blocks of a report's rows come from a per-thread block of
// random bytes: none repeats within a long run of rows (several refills), in
// another thread, or in a forked child, whose copy of the block must not hand
// out what its parent hands out next.
TEST_F(QVEncryptTest, InitialBlocksNeverRepeatAcrossRowsThreadsAndForks) {
  TQVEncrypt e("iv key");
  // Gives the first 8 bytes of each decoded stream, joined without separators, so that the blocks
  // can later be cut apart at multiples of 8.
  const auto initialBlocks = [&e](int count) {
    std::string blocks;
    for (int i = 0; i < count; ++i) blocks += Base64Decode(e.EncryptString("4111111111111111")).substr(0, 8);
    return blocks;
  };
  (void)initialBlocks(1);  // the block is drawn before the fork
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string blocks = initialBlocks(64);
    // 64 blocks are 512 bytes, which a pipe takes whole without a reader. That matters because the
    // parent makes its own 1200 blocks before it reads.
    const bool whole = ::write(pipe[1], blocks.data(), blocks.size()) == static_cast<ssize_t>(blocks.size());
    ::_exit(whole ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string all = initialBlocks(1200);
  std::string other;
  // Joined at once, so `other` is complete before it is appended and the two threads never use `e`
  // at the same time.
  std::thread([&] { other = initialBlocks(64); }).join();
  all += other;
  char buffer[512];
  // The loop ends at end of file, which comes only when no write end is open: the parent has
  // closed its own above, and the child's goes when it exits.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Guards the count below: 1328 blocks make 10624 bytes, and a short read would otherwise leave
  // fewer blocks to compare and still pass.
  ASSERT_EQ(all.size(), (1200 + 64 + 64) * 8U);
  std::set<std::string> distinct;
  for (size_t i = 0; i < all.size(); i += 8) distinct.insert(all.substr(i, 8));
  EXPECT_EQ(distinct.size(), all.size() / 8);
}

TEST_F(QVEncryptTest, EncryptedTextFollowsTheDocumentedLayout) {
  TQVEncrypt e("layout key");
  // The lengths lie around a block's edge: 7 bytes give a stream of 16, while 8 and 9 bytes both
  // give 24.
  for (const std::string& text : {std::string("1234567"), std::string("12345678"), std::string("123456789")}) {
    const std::string encrypted = e.EncryptString(text);
    EXPECT_EQ(encrypted.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const std::string stream = Base64Decode(encrypted);
    // Initial block, then the text padded to the next whole block (a full one when it fits exactly).
    EXPECT_EQ(stream.size(), 8 + (text.size() / 8 + 1) * 8) << text;
    EXPECT_EQ(DecryptByLayout(stream, "layout key"), text);
  }
}

TEST_F(QVEncryptTest, TextsThatWereNeverEncryptedComeBackUnchanged) {
  TQVEncrypt e("pass phrase");
  // Each text fails at a different point. The 16 digits are valid Base64 but decode to 12 bytes,
  // which is no whole number of blocks; the one ending in "=" decodes to 8 bytes, room for an
  // initial block and nothing after it; the others hold characters outside the alphabet.
  for (const std::string& text : {std::string("4111111111111111"), std::string("not base64 at all!"),
                                 std::string("QUJDREVGR0g="), std::string("a|b")}) {
    EXPECT_EQ(e.DecryptString(text), text);
    std::string plain;
    EXPECT_FALSE(e.TryDecryptString(text, plain));
  }
}

TEST_F(QVEncryptTest, WrongPassPhraseNeverGivesThePlainText) {
  TQVEncrypt writer("right key");
  TQVEncrypt reader("wrong key");
  // Repeated because every encryption has a new initial block and so gives the wrong key other
  // bytes to work on. Only the absence of the plain text is asked for, not what comes back
  // instead.
  for (int i = 0; i < 20; ++i) {
    const std::string encrypted = writer.EncryptString("4111111111111111");
    EXPECT_NE(reader.DecryptString(encrypted), "4111111111111111");
  }
}

// A key passed to one of these calls replaces the object's own and stays in force: after the call
// `e` decrypts with "second", and `other` does so too once it has been given that key to decrypt
// with.
TEST_F(QVEncryptTest, WithKeyOperationsKeepTheirPassPhrase) {
  TQVEncrypt e("first");
  const std::string encrypted = e.EncryptStringWithKey("6011000990139424", "second");
  EXPECT_EQ(e.DecryptString(encrypted), "6011000990139424");
  EXPECT_EQ(TQVEncrypt("first").DecryptString(encrypted), encrypted);
  TQVEncrypt other("third");
  EXPECT_EQ(other.DecryptStringWithKey(encrypted, "second"), "6011000990139424");
  EXPECT_EQ(other.DecryptString(encrypted), "6011000990139424");
}

// A new installation's service holds no key: the built-in one is the key.
// Without an answering service there is none.
TEST_F(QVEncryptTest, DefaultObjectUsesTheDefaultKeyOfANewInstallationsServiceOnly) {
  AllowBuiltInKeyWithoutServiceForTesting(false);
  // With the built-in key disallowed and nothing listening on the port, the default constructor
  // has no key and throws, so a default object never exists without one.
  EXPECT_THROW(TQVEncrypt(), EKeyUnavailable);
  AllowBuiltInKeyWithoutServiceForTesting(true);
  // Must be running before the default object is made, since the constructor is what needs the
  // key.
  const testing::NewInstallationKeyService service;
  TQVEncrypt e;
  const std::string defaultKey = TQVEncrypt::UnscrambleHex(DefaultKeyScrambled());
  ASSERT_EQ(defaultKey.size(), 44u);
  EXPECT_EQ(e.GetCurrentKey(), defaultKey);
  // An object given the same key by hand reads the text, which shows that the key reported is also
  // the one used to encrypt.
  EXPECT_EQ(TQVEncrypt(defaultKey).DecryptString(e.EncryptString("4111111111111111")),
            "4111111111111111");
}

TEST_F(QVEncryptTest, ScrambleHexReversesXorsAndWritesUpperCaseHex) {
  const std::string key = ScrambleHexKey();
  const std::string scrambled = TQVEncrypt::ScrambleHex("abc");
  ASSERT_EQ(scrambled.size(), 6u);
  EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  const std::string expected = Xor("cba", key);
  char hex[3];
  std::string expectedHex;
  for (char c : expected) {
    // The cast keeps a byte above 0x7F from being sign-extended: 0x80 would print as FFFFFF80 and
    // be cut to "FF" by the three-byte buffer.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
    expectedHex += hex;
  }
  EXPECT_EQ(scrambled, expectedHex);
  EXPECT_EQ(TQVEncrypt::UnscrambleHex(scrambled), "abc");
}

TEST_F(QVEncryptTest, ScramblersRoundTripEveryByteAndLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The 256 values include the zero byte, so lengths must be carried and not found by a
  // terminator. The last text is three longer than the key, which makes the key start over.
  for (const std::string& text : {std::string(), std::string("\xE9", 1), all, all + all,
                                 std::string(ScrambleHexKey().size() + 3, 'q')}) {
    EXPECT_EQ(TQVEncrypt::ScrambleHex(text).size(), text.size() * 2);
    EXPECT_EQ(TQVEncrypt::UnscrambleHex(TQVEncrypt::ScrambleHex(text)), text);
    EXPECT_EQ(TQVEncrypt::UnscrambleRecordHex(TQVEncrypt::ScrambleRecordHex(text)), text);
  }
}

TEST_F(QVEncryptTest, RecordScramblerKeepsTheOrderAndUsesItsOwnKey) {
  const std::string text = "OFFLINE,4111111111111111,12.34";
  const std::string record = TQVEncrypt::ScrambleRecordHex(text);
  EXPECT_NE(record, TQVEncrypt::ScrambleHex(text));
  // Scrambling a prefix gives a prefix: no reversal.
  EXPECT_EQ(record.substr(0, 14), TQVEncrypt::ScrambleRecordHex(text.substr(0, 7)));
  EXPECT_EQ(TQVEncrypt::UnscrambleRecordHex(record.substr(0, 14)), "OFFLINE");
}

TEST_F(QVEncryptTest, UnscramblingReadsOddEndsAndInvalidPairsAsTheirLeadingDigits) {
  const std::string key = RecordScrambleKey();
  // "1G" reads 1, "G1" reads 0, "zz" reads 0, a lone last "7" reads 7.
  const std::string expected = {static_cast<char>(key[0] ^ 1), key[1], key[2], static_cast<char>(key[3] ^ 7)};
  EXPECT_EQ(TQVEncrypt::UnscrambleRecordHex("1GG1zz7"), expected);
  // Lower-case digits read like upper-case ones.
  EXPECT_EQ(TQVEncrypt::UnscrambleRecordHex("ff"), std::string(1, static_cast<char>(key[0] ^ 0xFF)));

  const std::string hexKey = ScrambleHexKey();
  const std::string odd = TQVEncrypt::ScrambleHex("ab") + "7";
  // The lone digit is the third byte and so meets hexKey[2]. Undoing the reversal then moves it
  // from the end to the front, before "ab".
  EXPECT_EQ(TQVEncrypt::UnscrambleHex(odd), std::string(1, static_cast<char>(hexKey[2] ^ 7)) + "ab");
}

// Read by every member of the root's group, written by none but its owner.
TEST_F(QVEncryptTest, KeyMaterialFileIsCreatedForTheGroupToReadAndThenDecides) {
  // This first read is what creates the file, so it has to come before the stat.
  EXPECT_EQ(ScrambleHexKey(), builtin_keys::ScrambleHexKey);
  struct stat st;
  ASSERT_EQ(::stat(KeyMaterialFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(DefaultKeyScrambled(), builtin_keys::DefaultKeyScrambled);
  EXPECT_EQ(RecordScrambleKey(), builtin_keys::RecordScrambleKey);
  EXPECT_EQ(UserScrambleKey(), builtin_keys::UserScrambleKey);
  EXPECT_EQ(LocalServerPassPhrase(), builtin_keys::LocalServerPassPhrase);
  std::string file;
  ASSERT_TRUE(ReadWholeFile(KeyMaterialFilePath(), file));
  EXPECT_NE(file.find(std::string("LocalServerPassPhrase=\"") + builtin_keys::LocalServerPassPhrase + "\""),
            std::string::npos);

  // Another installation with keys of its own, one of them with blanks at its ends.
  testing::TempRoot other;
  // Three ways to give a key: quoted, where the blanks at the ends count, bare, and empty. An
  // empty entry and a missing one, here DefaultKeyScrambled, both fall back to the built-in key.
  other.Write("etc/keys.ini",
              "[Keys]\r\nScrambleHexKey=\" k \"\r\nRecordScrambleKey=plain\r\nUserScrambleKey=\r\n"
              "LocalServerPassPhrase=\"pass phrase of this installation\"\r\n");
  EXPECT_EQ(ScrambleHexKey(), " k ");
  EXPECT_EQ(RecordScrambleKey(), "plain");
  EXPECT_EQ(UserScrambleKey(), builtin_keys::UserScrambleKey);
  EXPECT_EQ(DefaultKeyScrambled(), builtin_keys::DefaultKeyScrambled);
  EXPECT_EQ(LocalServerPassPhrase(), "pass phrase of this installation");
  // The text is reversed to "ba" first: 0x62 ^ 0x20 is 0x42, and 0x61 ^ 0x6B is 0x0A.
  EXPECT_EQ(TQVEncrypt::ScrambleHex("ab"), "420A");  // 'b' ^ ' ', 'a' ^ 'k'
}

class QVEncryptFileTest : public QVEncryptTest {};

TEST_F(QVEncryptFileTest, FilesRoundTripAndKeepTheSourceUnlessAsked) {
  // 5022 bytes, so the encrypted file has 8 + 628 * 8 = 5032. The line ends and the 0xFF must come
  // through unchanged.
  const std::string content = std::string("line one\r\nline two \xFF\r\n") + std::string(5000, 'x');
  root_.Write("plain.txt", content);
  ::chmod(root_.File("plain.txt").c_str(), 0640);
  TQVEncrypt e("file key");

  ASSERT_TRUE(e.EncryptFile(root_.File("plain.txt"), root_.File("secret.bin"), false));
  EXPECT_TRUE(FileExists(root_.File("plain.txt")));
  EXPECT_EQ(root_.Read("secret.bin").size(), 8 + (content.size() / 8 + 1) * 8);
  EXPECT_EQ(DecryptByLayout(root_.Read("secret.bin"), "file key"), content);
  struct stat st;
  ASSERT_EQ(::stat(root_.File("secret.bin").c_str(), &st), 0);
  // The encrypted file carries the mode set on the source above.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_TRUE(e.DecryptFile(root_.File("secret.bin"), root_.File("back.txt"), true));
  EXPECT_FALSE(FileExists(root_.File("secret.bin")));
  EXPECT_EQ(root_.Read("back.txt"), content);

  TQVEncrypt other("other");
  // The key given here is not the object's own, and `e` can read the result because its pass
  // phrase is the same.
  ASSERT_TRUE(other.EncryptFileWithKey(root_.File("plain.txt"), root_.File("again.bin"), "file key", true));
  EXPECT_FALSE(FileExists(root_.File("plain.txt")));
  ASSERT_TRUE(e.DecryptFile(root_.File("again.bin"), root_.File("again.txt"), false));
  EXPECT_EQ(root_.Read("again.txt"), content);
}

TEST_F(QVEncryptFileTest, EmptyFilesRoundTrip) {
  root_.Write("empty.txt", "");
  TQVEncrypt e("file key");
  ASSERT_TRUE(e.EncryptFile(root_.File("empty.txt"), root_.File("empty.bin"), false));
  // An empty file is not treated like an empty text, which encrypts to nothing: it becomes an
  // initial block and one whole block of padding.
  EXPECT_EQ(root_.Read("empty.bin").size(), 16u);
  ASSERT_TRUE(e.DecryptFile(root_.File("empty.bin"), root_.File("empty.back"), false));
  EXPECT_TRUE(FileExists(root_.File("empty.back")));
  EXPECT_EQ(root_.Read("empty.back"), "");
}

TEST_F(QVEncryptFileTest, FailuresKeepTheSourceAndLeaveNoTarget) {
  TQVEncrypt e("file key");
  EXPECT_FALSE(e.EncryptFile(root_.File("missing.txt"), root_.File("out.bin"), true));
  EXPECT_FALSE(FileExists(root_.File("out.bin")));
  EXPECT_FALSE(e.DecryptFile(root_.File("missing.bin"), root_.File("out.txt"), true));
  EXPECT_FALSE(FileExists(root_.File("out.txt")));

  // A file that is not an encrypted stream, and one under another key.
  root_.Write("plain.txt", "not encrypted, 27 bytes....");
  // 27 bytes are no whole number of 8-byte blocks, so the stream is refused, and the source stays
  // although its deletion was asked for.
  EXPECT_FALSE(e.DecryptFile(root_.File("plain.txt"), root_.File("out.txt"), true));
  EXPECT_TRUE(FileExists(root_.File("plain.txt")));
  EXPECT_FALSE(FileExists(root_.File("out.txt")));

  // A target that is the source itself (by name or by another link): the
  // delete would otherwise remove the only copy.
  ASSERT_EQ(::link(root_.File("plain.txt").c_str(), root_.File("alias.txt").c_str()), 0);
  // The hard link has another name but the same file behind it, so comparing paths would not find
  // it. Reading the content back shows that the source was neither emptied nor deleted.
  for (const char* target : {"plain.txt", "alias.txt"}) {
    EXPECT_FALSE(e.EncryptFile(root_.File("plain.txt"), root_.File(target), true)) << target;
    EXPECT_EQ(root_.Read("plain.txt"), "not encrypted, 27 bytes....") << target;
  }
}

}  // namespace
}  // namespace quorlen

#pragma once
// The files outside the database that hold values under the card-data key:
// one table of their kinds (where such files lie and how each holds its
// values), walked by the key change so that it re-encrypts every one, and by
// its tests, so that a kind without its row is a kind left under the old key.
#include <cstddef>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"

namespace quorlen {

class TQVEncrypt;

// The name a re-encrypted file has beside its own until the change is
// committed; no reader of the kinds' folders takes a file of that name.
inline constexpr const char* kKeyChangeTemporarySuffix = ".keychange";

enum class TKeyFileLayout {
  // Every line is one value of its own (a request line of the offline file
  // or of an OFFLINE ".err" file, a request the terminal wrote); blank lines
  // and lines in double quotes or beginning with '<' (a request as its
  // client wrote it) hold none. Each value is judged alone.
  EncryptedLines,
  // The whole file is one thing kept encrypted, its lines the pieces of it
  // in order (a request set aside or left at start-up, a file larger than any
  // request kept a piece a line, a spooled row or journal entry). A piece
  // holds whatever bytes it was given, line ends included, and is re-encrypted
  // byte for byte; a kept request that was itself lines under the key has
  // those lines re-encrypted too. A file no line of which is an encrypted
  // value (an answer kept as it is) holds none.
  KeptContent,
  // The whole file is one encrypted stream, in binary (TQVEncrypt's file
  // layout): the history files' backups of the converter.
  EncryptedStream,
  // Column 9 of a " , "-separated record line ("SV_LOY_TRAN.dat" and its
  // rolled-over files) is the encrypted account.
  RecordColumn9,
  // "WEBPASSWORD" and "WEBSESSIONID" of a settings file ("FZCOM.INI").
  GiftWebValues,
};

// Where the kinds' files are looked for besides the installation's fixed
// folders.
struct TKeyFileFolders {
  std::vector<std::string> transactionFolders;
};

// One kind of file kept under the card-data key.
struct TKeptFileKind {
  const char* name;  // as the trace, the audit and the tests name it
  TKeyFileLayout layout;
  // False: a value that does not decrypt is expected there (a point of
  // sale's own request in clear) and is left as it is without being named.
  bool everyValueEncrypted;
  // Adds the paths of this machine of the kind's files that exist.
  void (*find)(const TKeyFileFolders& folders, std::vector<std::string>& paths);
};

// The table: every kind of file this system keeps under the card-data key.
const std::vector<TKeptFileKind>& KeptFileKinds();

struct TKeyBoundFile {
  std::string path;  // as on this machine
  const TKeptFileKind* kind;
};

// The files of every kind that exist, each once (the first kind that finds
// it), regular files only (a link is never followed). Names are found
// whatever their letter case.
std::vector<TKeyBoundFile> KeyBoundFiles(const std::vector<std::string>& transactionFolders);

// A value that is not readable under the old key: where it is.
using TUnreadableValues = std::vector<TUnreadValue>;

// The content with every value of the kind's layout re-encrypted; a value
// that does not decrypt stays as it is and, where the kind keeps every value
// encrypted, is named in `unreadable` (its file and "line <n>", or the whole
// file for kept content). Line ends are kept. Raises EQuorlenError when a
// value cannot be encrypted.
std::string ReEncryptFileContent(const std::string& content, const TKeyBoundFile& file, const TQVEncrypt& from,
                                 const TQVEncrypt& to, TUnreadableValues& unreadable);

// Whether a line (blanks around it aside) is a request as its client wrote
// it, kept in clear beside encrypted lines: quoted comma-separated, or XML.
[[nodiscard]] bool IsClientClearLine(const std::string& line);

// Whether a line is, by its form, a value encrypted by TQVEncrypt (Base64 of
// a whole number of blocks, at least two), blanks around it aside.
[[nodiscard]] bool LooksEncrypted(const std::string& line);

}  // namespace quorlen

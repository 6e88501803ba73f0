#pragma once
// The files outside the database that hold values under the card-data key,
// and how each holds them, so that a key change re-encrypts every one.
#include <functional>
#include <string>
#include <vector>

namespace quorlen {

class TQVEncrypt;

enum class TKeyFileLayout {
  // Every line is one encrypted value (the offline file, the OFFLINE ".err"
  // file, requests kept below "History"); blank lines and lines in double
  // quotes (a request as its client wrote it) hold none.
  EncryptedLines,
  // Column 9 of a " , "-separated record line ("SV_LOY_TRAN.dat" and its
  // rolled-over files) is the encrypted account.
  RecordColumn9,
  // "WEBPASSWORD" and "WEBSESSIONID" of a settings file ("FZCOM.INI").
  GiftWebValues,
};

struct TKeyBoundFile {
  std::string path;  // as on this machine
  TKeyFileLayout layout;
};

// A value that is not readable under the old key: where it is.
using TUnreadableValues = std::vector<std::string>;

// The content with every value of the layout re-encrypted; a value that does
// not decrypt stays as it is and is named ("<file> line <n>") in `unreadable`.
// Line ends are kept. Raises EQuorlenError when a value cannot be encrypted.
std::string ReEncryptFileContent(const std::string& content, TKeyFileLayout layout, const std::string& fileName,
                                 const TQVEncrypt& from, const TQVEncrypt& to, TUnreadableValues& unreadable);

// The key-bound files of this installation that exist: "Offline\Offline.req",
// "LocalTran\offline.req", the ".err" file of the OFFLINE request in each
// transaction folder, "FZCOM.INI" as TGiftIni chooses it, "SV_LOY_TRAN.dat"
// and its rolled-over files, and the requests kept in the dated folders below
// "History". Names are found whatever their letter case.
std::vector<TKeyBoundFile> KeyBoundFiles(const std::vector<std::string>& transactionFolders);

}  // namespace quorlen

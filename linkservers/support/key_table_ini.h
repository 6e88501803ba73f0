#pragma once
// A local server's settings file described as a table of keys (section, key,
// kind, default, characters read) and the one routine that reads and writes
// it by that table. Every read takes the file as it is now and every write
// goes to the file at once, so a change made by the configuration dialog or by
// another program counts from the next read. Writes rewrite the whole file
// atomically and keep the keys the table does not know, so the processing
// server's settings model and the local server keep each other's keys.
#include <cstdint>
#include <string>
#include <utility>

namespace quorlen {

enum class TSettingKind {
  Text,       // as read
  UpperText,  // upper-cased after the cut
  Number,     // the number at the start of the text (0 without digits)
  Flag,       // on exactly when the text, upper-cased, is "YES"
  ExactFlag,  // on only when the text is "YES" as it stands ("yes" is off)
};

// Sections of the local servers' settings files.
inline constexpr const char* kMerchantSection = "MERCHANT DETAILS";
inline constexpr const char* kPhoneSection = "PHONE NUMBERS";
inline constexpr const char* kApplicationSection = "APPLICATION DETAILS";
inline constexpr const char* kUserParamSection = "USER DEFINED PARAMS";
inline constexpr const char* kCommTypeSection = "COMM TYPE";
inline constexpr const char* kModemSection = "MODEM SETTINGS";
inline constexpr const char* kLogFileSection = "LOGFILE";

struct TSettingKey {
  const char* Section;
  const char* Key;
  TSettingKind Kind;
  const char* Default;
  int Width;  // characters of the value that count
};

class TKeyTableIni {
 public:
  // The file as the system names it ("C:\TWL\DezOri.INI"); found whatever its case.
  explicit TKeyTableIni(std::string fileName) : fileName_(std::move(fileName)) {}

  // The value, cut to the row's width: the default when the file, the section
  // or the key is missing (a key with an empty value reads empty).
  std::string ReadText(const TSettingKey& key) const;
  std::int32_t ReadNumber(const TSettingKey& key) const;
  bool ReadFlag(const TSettingKey& key) const;
  // Writes the value unchanged under the row's key, creating section and key.
  // Raises EQuorlenError when the file cannot be written.
  void Write(const TSettingKey& key, const std::string& value) const;

 private:
  std::string fileName_;
};

// While one lives on a thread, TKeyTableIni::Write only fills in a key the
// file lacks: a settings dialog's Save writes the values the owner left as
// shown so, and never over what another program wrote since it read them.
class TFillOnlyWrites {
 public:
  TFillOnlyWrites();
  ~TFillOnlyWrites();
  TFillOnlyWrites(const TFillOnlyWrites&) = delete;
  TFillOnlyWrites& operator=(const TFillOnlyWrites&) = delete;

 private:
  bool previous_;
};

}  // namespace quorlen

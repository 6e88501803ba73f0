#include "common/crypto/key_material.h"

#include <array>
#include <map>
#include <mutex>

#include "common/base/qv_constants.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// One row per key: its name in the file and its built-in value.
struct KeyItem {
  const char* name;
  const char* builtin;
};

enum KeyIndex {
  kDefaultKeyScrambled,
  kScrambleHexKey,
  kRecordScrambleKey,
  kUserScrambleKey,
  kLocalServerPassPhrase,
  kGiftWebAccessValue,
  kRequestFileLogAccessScrambled,
  kKeyCount
};

constexpr std::array<KeyItem, kKeyCount> kKeyItems = {{
    {"DefaultKeyScrambled", builtin_keys::DefaultKeyScrambled},
    {"ScrambleHexKey", builtin_keys::ScrambleHexKey},
    {"RecordScrambleKey", builtin_keys::RecordScrambleKey},
    {"UserScrambleKey", builtin_keys::UserScrambleKey},
    {"LocalServerPassPhrase", builtin_keys::LocalServerPassPhrase},
    {"GiftWebAccessValue", "HVN_TQARZ"},
    // Nine characters without lower case, as ScrambleHex writes them.
    {"RequestFileLogAccessScrambled", "0C471877220A667368"},
}};

using KeyValues = std::array<std::string, kKeyCount>;

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string DefaultFileText() {
  std::string text =
      "; Key material of this installation, read by every program. Keep this\r\n"
      "; file readable by its owner and the installation's group only; files\r\n"
      "; scrambled or encrypted under one set of keys cannot be read under another.\r\n";
  text += std::string("[") + KeyMaterialSection + "]\r\n";
  for (const KeyItem& item : kKeyItems) {
    text += std::string(item.name) + "=\"" + item.builtin + "\"\r\n";
  }
  return text;
}

KeyValues Load(const std::string& path) {
  KeyValues values;
  for (int i = 0; i < kKeyCount; ++i) values[i] = kKeyItems[i].builtin;
  if (!FileExists(path)) {
    // A failed write leaves the built-in values in force; the next process tries again.
    // Every member of the root's group runs the programs that read it.
    (void)WriteFileAtomic(path, DefaultFileText(), kGroupReadFileMode);
    return values;
  }
  BringToModel(path, kGroupReadFileMode);
  TMemIniFile ini(path);
  for (int i = 0; i < kKeyCount; ++i) {
    const std::string value = Unquote(ini.ReadString(KeyMaterialSection, kKeyItems[i].name, ""));
    if (!value.empty()) values[i] = value;
  }
  return values;
}

// The file is read once per process and root: the scramblers run for every
// line of some files, and keys do not change under a running program.
const std::string& Value(KeyIndex index) {
  static std::mutex mutex;
  static std::map<std::string, KeyValues> loaded;
  const std::string path = KeyMaterialFilePath();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(path);
  if (it == loaded.end()) it = loaded.emplace(path, Load(path)).first;
  return it->second[index];
}

}  // namespace

std::string KeyMaterialFilePath() { return JoinPath(JoinPath(QuorlenRoot(), "etc"), "keys.ini"); }

std::string DefaultKeyScrambled() { return Value(kDefaultKeyScrambled); }
std::string ScrambleHexKey() { return Value(kScrambleHexKey); }
std::string RecordScrambleKey() { return Value(kRecordScrambleKey); }
std::string UserScrambleKey() { return Value(kUserScrambleKey); }
std::string LocalServerPassPhrase() { return Value(kLocalServerPassPhrase); }
std::string GiftWebAccessValue() { return Value(kGiftWebAccessValue); }
std::string RequestFileLogAccessScrambled() { return Value(kRequestFileLogAccessScrambled); }

}  // namespace quorlen

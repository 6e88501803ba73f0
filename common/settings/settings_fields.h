#pragma once
// The settings classes describe their files as tables: one row per key with
// its section, the member it mirrors, its default as the file would hold it
// and whether a save writes it. One routine reads a table and one writes it,
// so a new key is a new row.
#include <chrono>
#include <climits>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

#include "platform/ini_file.h"

namespace quorlen {

enum SettingsFieldFlags : unsigned {
  kFieldSaved = 1u,        // a save writes the key (keys set only by editing the file lack it)
  kFieldStripQuotes = 2u,  // read through StripQuotes
  kFieldAddQuotes = 4u,    // written between double quotes
};

template <class Owner>
struct SettingsField {
  using Member = std::variant<std::string Owner::*, int Owner::*, bool Owner::*,
                              std::chrono::seconds Owner::*>;
  const char* section;
  const char* key;
  Member member;
  std::string defaultValue;  // in the file's own text form
  unsigned flags = kFieldSaved;
};

// Text forms shared by every settings file: a double-quoted text loses its
// quotes on reading (the first and the last character), unless nothing would
// be left.
inline std::string StripSettingQuotes(const std::string& text) {
  if (text.empty() || text.front() != '"') return text;
  std::string inner = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  return inner.empty() ? text : inner;
}

inline std::string AddSettingQuotes(const std::string& text) { return "\"" + text + "\""; }

// A 32-bit setting: a value that is not a number, or does not fit, reads as the default.
inline int ReadSettingInt(const TMemIniFile& ini, const std::string& section,
                          const std::string& key, int defaultValue) {
  const long long value = ini.ReadInteger(section, key, defaultValue);
  return value < INT_MIN || value > INT_MAX ? defaultValue : static_cast<int>(value);
}

// What the field reads as from the file, as the member would hold it.
template <class Owner, class T>
T ReadSettingsFieldValue(const TMemIniFile& ini, const SettingsField<Owner>& f, T Owner::*) {
  if constexpr (std::is_same_v<T, std::string>) {
    std::string value = ini.ReadString(f.section, f.key, f.defaultValue);
    if (f.flags & kFieldStripQuotes) value = StripSettingQuotes(value);
    return value;
  } else if constexpr (std::is_same_v<T, int>) {
    return ReadSettingInt(ini, f.section, f.key, std::stoi(f.defaultValue));
  } else if constexpr (std::is_same_v<T, bool>) {
    return ini.ReadBool(f.section, f.key, f.defaultValue != "0");
  } else {
    std::chrono::seconds fallback{};
    ParseTimeOfDay(f.defaultValue, fallback);
    return ini.ReadTime(f.section, f.key, fallback);
  }
}

// The owner is deduced from the table alone: a class may describe its fields
// in a base that holds them.
template <class Owner>
void ReadSettingsFields(const TMemIniFile& ini, const std::vector<SettingsField<Owner>>& fields,
                        std::type_identity_t<Owner>& owner) {
  for (const SettingsField<Owner>& f : fields) {
    std::visit([&](auto member) { owner.*member = ReadSettingsFieldValue(ini, f, member); }, f.member);
  }
}

// Writes the member, unless the file already reads as it: a value the owner
// did not change is not rewritten in the form this program writes it (a time
// "1:00" as "01:00:00"), which would count as a change of the key and undo
// what another program wrote there since (settings_write.h). A key the copy
// lacks is filled in with what the program reads for it, but only where the
// file lacks it still.
template <class Owner>
void WriteSettingsField(TMemIniFile& ini, const SettingsField<Owner>& f, const std::type_identity_t<Owner>& owner) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cv_t<std::remove_reference_t<decltype(owner.*member)>>;
        const bool asRead = ReadSettingsFieldValue(ini, f, member) == owner.*member;
        const bool present = ini.ValueExists(f.section, f.key);
        if (asRead && present) return;
        std::string text;
        if constexpr (std::is_same_v<T, std::string>) {
          const std::string& value = owner.*member;
          // An empty value stays empty: "" would reach the host as two quotes.
          text = (f.flags & kFieldAddQuotes) && !value.empty() ? AddSettingQuotes(value) : value;
        } else if constexpr (std::is_same_v<T, int>) {
          text = std::to_string(owner.*member);
        } else if constexpr (std::is_same_v<T, bool>) {
          text = owner.*member ? "1" : "0";
        } else {
          text = FormatTimeOfDay(owner.*member);
        }
        if (asRead) {
          ini.WriteDefault(f.section, f.key, text);
        } else {
          ini.WriteString(f.section, f.key, text);
        }
      },
      f.member);
}

template <class Owner>
void WriteSettingsFields(TMemIniFile& ini, const std::vector<SettingsField<Owner>>& fields,
                         const std::type_identity_t<Owner>& owner) {
  for (const SettingsField<Owner>& f : fields) {
    if (f.flags & kFieldSaved) WriteSettingsField(ini, f, owner);
  }
}

// Writes a key that no table describes: a key the copy lacks, written as the
// program reads it missing (`readMissing`), is only filled in
// (TMemIniFile::WriteDefault).
inline void WriteSettingText(TMemIniFile& ini, const std::string& section, const std::string& key,
                             const std::string& text, const std::string& readMissing) {
  if (!ini.ValueExists(section, key) && text == readMissing) {
    ini.WriteDefault(section, key, text);
  } else {
    ini.WriteString(section, key, text);
  }
}

// Writes the in-memory file to disk; a file that cannot be written is the
// caller's failure, as it would be for any other file error.
void UpdateSettingsFile(const TMemIniFile& ini);

// Deletes from `section` every key named by one of `prefixes` followed by a
// number from 1 to `last` (names compare without regard to case), so that no
// entry of an earlier, longer list survives a save.
void DeleteNumberedKeys(TMemIniFile& ini, const std::string& section,
                        const std::vector<std::string>& prefixes, int last);

// "folder\name" as the settings classes build it; an empty folder names the
// root of the system drive, as "\name" does on the machine these files come from.
std::string SettingsFileInFolder(const std::string& folder, const std::string& name);

}  // namespace quorlen

#pragma once
// The in-memory settings file every settings class reads through. The whole
// file is loaded at construction; UpdateFile writes only what this object
// changed since it read the file, into the file as it is then
// (settings_write.h), so keys that a class does not know and keys that
// another writer changed meanwhile survive its save. Nothing is written when
// the object is destroyed. Loading goes through the process's cache of parsed
// settings files (ini_file_cache.h): the file is parsed again only when it
// changed.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini_content.h"
#include "platform/settings_write.h"

namespace quorlen {

class TMemIniFile {
 public:
  // `fileName` is taken as it is (map Windows paths with MapPath first). A
  // missing or unreadable file gives an empty object.
  explicit TMemIniFile(std::string fileName);
  // The file as the caller read it (the writers' path, under its lock).
  TMemIniFile(std::string fileName, TIniContent content);

  const std::string& FileName() const { return fileName_; }
  // The parsed file as the process's cache shares it; null once this object
  // changed it in memory.
  std::shared_ptr<const TIniContent> Shared() const { return owned_ ? nullptr : content_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // ReadString as the local servers' profile read gives a value: one pair of
  // enclosing double quotes removed (a value written "TARNWELL" reads
  // TARNWELL, and "" reads empty). The default is taken as it is.
  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Fills in a key this copy lacks with the value the program reads for it:
  // a save writes it only where the file still lacks it, never over a value
  // another writer put there meanwhile.
  void WriteDefault(const std::string& section, const std::string& key, const std::string& value);

  // Decimal text; a value that is not a whole number reads as the default.
  long long ReadInteger(const std::string& section, const std::string& key,
                        long long defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& key, long long value);

  // Written "1"/"0"; read as an integer, true when not 0.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Time of day as seconds after midnight, stored in the one locale-free form
  // "HH:MM:SS" (24-hour). "H:MM" and "HH:MM" are read too; anything else reads
  // as the default.
  std::chrono::seconds ReadTime(const std::string& section, const std::string& key,
                                std::chrono::seconds defaultValue) const;
  void WriteTime(const std::string& section, const std::string& key, std::chrono::seconds value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  // Key names of a section in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  // "key=value" lines of a section in file order.
  std::vector<std::string> ReadSectionValues(const std::string& section) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);
  void Clear();

  // Reads the file again, dropping unsaved changes.
  void Reload();
  // Writes this object's changes since it read the file (or last wrote it)
  // into the file as it is now, whole and atomically with CR LF line ends.
  // False when it could not be written (the old file is then left as it was).
  [[nodiscard]] bool UpdateFile() const;
  // The file's text as UpdateFile would write it.
  std::string ToText() const;

 private:
  // Copy on write: objects that change nothing share the parsed file with the cache.
  TIniContent& Mutable();

  std::string fileName_;
  std::shared_ptr<const TIniContent> content_;
  bool owned_ = false;  // content_ was made by this object, not shared from the cache
  // The file as this object read it or last wrote it: what its changes are measured from.
  mutable std::shared_ptr<const TIniContent> read_;
  mutable std::vector<TSettingsFiller> fillers_;
};

// Parses "HH:MM:SS" (or "H:MM[:SS]"); false when the text is not a time of day.
bool ParseTimeOfDay(const std::string& text, std::chrono::seconds& out);
std::string FormatTimeOfDay(std::chrono::seconds value);

}  // namespace quorlen

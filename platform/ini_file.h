#pragma once
// The in-memory settings file every settings class reads through. The whole
// file is loaded at construction and written back whole by UpdateFile, so keys
// that a class does not know survive its save; of two objects that save one
// after the other, the later one decides the file. Nothing is written when the
// object is destroyed. Loading goes through the process's cache of parsed
// settings files (ini_file_cache.h): the file is parsed again only when it
// changed.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini_content.h"

namespace quorlen {

class TMemIniFile {
 public:
  // `fileName` is taken as it is (map Windows paths with MapPath first). A
  // missing or unreadable file gives an empty object.
  explicit TMemIniFile(std::string fileName);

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
  // Writes the whole file atomically with CR LF line ends. False when it could
  // not be written (the old file is then left as it was).
  [[nodiscard]] bool UpdateFile() const;
  // The file's text as UpdateFile would write it.
  std::string ToText() const;

 private:
  // Copy on write: objects that change nothing share the parsed file with the cache.
  TIniContent& Mutable();

  std::string fileName_;
  std::shared_ptr<const TIniContent> content_;
  bool owned_ = false;  // content_ was made by this object, not shared from the cache
};

// Parses "HH:MM:SS" (or "H:MM[:SS]"); false when the text is not a time of day.
bool ParseTimeOfDay(const std::string& text, std::chrono::seconds& out);
std::string FormatTimeOfDay(std::chrono::seconds value);

}  // namespace quorlen

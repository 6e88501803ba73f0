#pragma once
// The update definition file ("QVUpgradeInfo.upd") read into the updates that
// are offered to the installed version, with the rules of version numbers.
#include <array>
#include <string>

#include "platform/ini_file.h"

namespace quorlen {

class DefinitionFile {
 public:
  static constexpr int kSlots = 10;
  // Longest value of the file that counts (the profile reader's buffer less its NUL).
  static constexpr std::size_t kValueLimit = 2047;

  // Reads everything here; the file may be deleted afterwards. The installed
  // version comes from the registry and, for majors 1 to 3, from the server
  // program at `serverProgram` (by default the one installed beside this program).
  DefinitionFile(const std::string& path, bool includeCurrent);
  DefinitionFile(const std::string& path, bool includeCurrent, std::string serverProgram);

  int Count = 0;
  std::array<std::string, kSlots> Versions;
  std::array<std::string, kSlots> FileNames;
  std::array<std::string, kSlots> Descriptions;
  std::array<std::string, kSlots> FileSizes;
  std::string InstalledVersion;
  // Lines separated by one LF.
  std::string Notes;
  bool IncludeCurrent = false;

  // Callers pass 0 to Count - 1.
  const std::string& GetVersion(int i) const { return Versions[static_cast<std::size_t>(i)]; }
  const std::string& GetFileName(int i) const { return FileNames[static_cast<std::size_t>(i)]; }
  const std::string& GetDescription(int i) const { return Descriptions[static_cast<std::size_t>(i)]; }
  const std::string& GetFileSize(int i) const { return FileSizes[static_cast<std::size_t>(i)]; }

  std::string GetInstalledVersion() const;
  // "Version" of the product key; raises "Insufficient Criteria: ReadString"
  // when the key cannot be opened.
  static std::string ReadRegistryVersion();

  // Adds nothing for an empty name, a name already listed (with case) or a full list.
  void AddEntries(const std::string& version, const std::string& fileName, const std::string& description,
                  const std::string& fileSize);
  void Clear();

  // Field n (from 0) between delimiters; empty when there are fewer fields.
  static std::string GetToken(const std::string& text, char delimiter, int n);
  // Each -1 when the field is missing or not a whole number.
  static int GetMajor(const std::string& version);
  static int GetMinor(const std::string& version);
  static int GetRelease(const std::string& version);
  static int GetBeta(const std::string& version);
  static bool IsBeta(const std::string& version);
  // Whether the version `offered` counts as newer than `installed`.
  static bool IsNewer(const std::string& offered, const std::string& installed);

 private:
  void ReadDefinitions();
  std::string Read(const std::string& section, const std::string& key) const;
  void AddNotesLine(const std::string& section);
  void AddSectionFiles(const std::string& section);

  TMemIniFile ini_;
  std::string serverProgram_;
};

// The version the server program carries for a registry version R: R itself
// from major 4 on, the text found in the program for majors 1 to 3, empty
// below. Raises when the program is not there (for any major below 4), or
// cannot be read where a mark is looked for (majors 1 to 3): it is read only
// then, since the installation lets only root read it.
std::string InstalledVersionFrom(const std::string& registryVersion, const std::string& serverProgram);

// A string value of the product key, opened for reading only and never
// created; empty when absent. Raises "Insufficient Criteria: ReadString" when
// the product key is missing.
std::string ReadProductValue(const std::string& name);

// The installation folder: the product key's "INSTALLDIR", or the system's
// fallback when that is empty. Raises "Insufficient Criteria: ReadString"
// when the product key is missing.
std::string GetInstallDir();

}  // namespace quorlen

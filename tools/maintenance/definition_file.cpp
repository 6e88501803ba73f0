/*
 * Reads the update definition file into a list of offered files and the notes that go with them.
 * The constructor does all the work: it empties the lists, finds the installed version, decides
 * which sections of the file apply, and copies their files and notes. One offered file is spread
 * over four parallel arrays sharing one index, of which the first Count entries are valid. Files
 * and notes follow the order in which the sections are added.
 */
#include "tools/maintenance/definition_file.h"

#include <utility>

#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"

namespace quorlen {

DefinitionFile::DefinitionFile(const std::string& path, bool includeCurrent)
    : DefinitionFile(path, includeCurrent, ProgramPath("QorlnSrv.exe")) {}

DefinitionFile::DefinitionFile(const std::string& path, bool includeCurrent, std::string serverProgram)
    : IncludeCurrent(includeCurrent), ini_(path), serverProgram_(std::move(serverProgram)) {
  Clear();
  ReadDefinitions();
}

std::string DefinitionFile::Read(const std::string& section, const std::string& key) const {
  std::string value = ini_.ReadString(section, key, "");
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  return value;
}

void DefinitionFile::Clear() {
  Count = 0;
  Notes.clear();
  for (std::size_t i = 0; i < kSlots; ++i) {
    Versions[i].clear();
    FileNames[i].clear();
    Descriptions[i].clear();
    FileSizes[i].clear();
  }
}

void DefinitionFile::AddEntries(const std::string& version, const std::string& fileName,
                                const std::string& description, const std::string& fileSize) {
  // A repeated name keeps its first entry, so a section added earlier wins over a later one.
  if (fileName.empty() || Count >= kSlots) return;
  for (int i = 0; i < Count; ++i) {
    if (FileNames[static_cast<std::size_t>(i)] == fileName) return;
  }
  const auto slot = static_cast<std::size_t>(Count);
  Versions[slot] = version;
  FileNames[slot] = fileName;
  Descriptions[slot] = description;
  FileSizes[slot] = fileSize;
  ++Count;
}

void DefinitionFile::AddNotesLine(const std::string& section) {
  const std::string line = Read(section, "VERSION") + " - " + Read(section, "UPGRADE_COMMENTS");
  // The LF goes between lines only, so Notes neither starts nor ends with one.
  Notes = Notes.empty() ? line : Notes + "\n" + line;
}

void DefinitionFile::AddSectionFiles(const std::string& section) {
  const std::string version = Read(section, "VERSION");
  // An unused number leaves no gap: with FILE2_FILENAME empty, FILE1 and FILE3 take neighbouring
  // slots. Three sections of three files make at most nine entries, within the ten slots.
  for (const char* n : {"FILE1_", "FILE2_", "FILE3_"}) {
    const std::string prefix = n;
    AddEntries(version, Read(section, prefix + "FILENAME"), Read(section, prefix + "DESCRIPTION"),
               Read(section, prefix + "SIZE"));
  }
}

void DefinitionFile::ReadDefinitions() {
  InstalledVersion = GetInstalledVersion();
  // An installed "3.0.12" has major 3 and looks in section "VERSION3".
  const std::string installedLine = "VERSION" + std::to_string(GetMajor(InstalledVersion));
  const std::string upgrade = Read(installedLine, "MAJOR_UPGRADE_VERSION");
  const bool offerLine = IsNewer(Read(installedLine, "VERSION"), InstalledVersion);
  const bool offerUpgrade = UpperCase(upgrade) != "NONE";
  Clear();
  const std::string current = Read("GENERAL", "CURRENT_VERSION");
  if (offerLine) {
    AddNotesLine(installedLine);
    AddSectionFiles(installedLine);
  }
  // The upgrade to a later major version is offered whatever its number.
  if (offerUpgrade) {
    AddNotesLine("VERSION" + upgrade);
    AddSectionFiles("VERSION" + upgrade);
  }
  // When the upgrade and the current version are both "4", AddEntries drops the repeated files,
  // but the notes line of "VERSION4" is added twice.
  if (IncludeCurrent) {
    AddNotesLine("VERSION" + current);
    AddSectionFiles("VERSION" + current);
  }
}

}  // namespace quorlen

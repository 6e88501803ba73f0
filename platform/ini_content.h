#pragma once
// The parsed lines of a settings file: its sections and entries in file order,
// each with an index by name that ignores case, so that looking up a key costs
// the same in a file of three sections as in one of a thousand. The text it
// gives back is the file's own order, comments and unknown keys included.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlen {

struct TIniContent {
  struct Entry {
    std::string key;  // empty for a line that is not key=value (kept as it stands)
    std::string value;
    std::string raw;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> keys;  // folded key -> index into entries
  };

  std::vector<std::string> preamble;  // lines before the first section
  std::vector<Section> sections;
  std::unordered_map<std::string, std::size_t> index;  // folded name -> index into sections

  static TIniContent Parse(const std::string& text);
  std::string ToText() const;

  const Section* FindSection(const std::string& name) const;
  Section* FindSection(const std::string& name);
  // The section, added at the end when there is none of that name.
  Section& SectionFor(const std::string& name);
  static const Entry* FindEntry(const Section& section, const std::string& key);
  // Sets the value of a key, added at the end of the section when missing; an
  // existing key keeps its first spelling.
  static void SetValue(Section& section, const std::string& key, const std::string& value);
  void EraseSection(const std::string& name);
  static void DeleteKey(Section& section, const std::string& key);
  void Clear();

 private:
  void Reindex();
  static void Reindex(Section& section);
};

// The ASCII lower-case form that names are compared by.
std::string FoldName(const std::string& name);

}  // namespace quorlen

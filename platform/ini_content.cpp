/*
 * Turns the text of a settings file into sections and entries, and back into text. The vectors
 * hold the contents in order, and the maps hold the position of each folded name in them, so
 * lookups go through the maps and output through the vectors. Erasing shifts positions, which is
 * why the erasing methods rebuild the map concerned before they return. Code that changes the
 * vectors directly must keep the maps in step. A pointer or reference to a section or entry may
 * dangle after the next addition or erasure in its vector.
 */
#include "platform/ini_content.h"

#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// An entry is one line of the file: a line break inside a name or a value
// would otherwise start a key or a section of its own when the file is read.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    // Bytes outside A to Z stay as they are: the result does not depend on the locale, and
    // accented letters that differ in case make different names.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

TIniContent TIniContent::Parse(const std::string& text) {
  TIniContent content;
  size_t pos = 0;
  Section* current = nullptr;  // the section that takes the lines that follow
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // For a last line without a line feed this steps past the end of the text, which ends the
    // loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // Blank lines are not kept; ToText puts one after each section instead.
    if (trimmed.empty()) continue;
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      // A section that appears twice is one section, as the readers of these files see it.
      current = &content.SectionFor(Trim(trimmed.substr(1, trimmed.size() - 2)));
      continue;
    }
    if (current == nullptr) {
      content.preamble.push_back(line);
      continue;
    }
    Entry entry;
    entry.raw = line;
    const size_t eq = line.find('=');
    // A line without = or beginning with ; keeps an empty key, stays out of the index and is
    // written back from raw.
    if (eq != std::string::npos && trimmed[0] != ';') {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
    }
    if (!entry.key.empty()) {
      // The position stored is the one push_back fills below. Port=1 followed by port=2 finds the
      // first entry again and leaves a single one, Port=2.
      const auto [it, added] = current->keys.emplace(FoldName(entry.key), current->entries.size());
      if (!added) {
        current->entries[it->second].value = entry.value;  // the first spelling stays, the last value wins
        continue;
      }
    }
    current->entries.push_back(std::move(entry));
  }
  return content;
}

std::string TIniContent::ToText() const {
  std::string text;
  for (const std::string& line : preamble) text += line + "\r\n";
  for (const Section& s : sections) {
    text += "[" + OneLine(s.name) + "]\r\n";
    for (const Entry& e : s.entries) {
      // A keyed entry is rebuilt from key and value, because its raw line still has the old value
      // after a change.
      text += OneLine(e.key.empty() ? e.raw : e.key + "=" + e.value) + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

const TIniContent::Section* TIniContent::FindSection(const std::string& name) const {
  const auto it = index.find(FoldName(name));
  return it == index.end() ? nullptr : &sections[it->second];
}

TIniContent::Section* TIniContent::FindSection(const std::string& name) {
  const auto it = index.find(FoldName(name));
  return it == index.end() ? nullptr : &sections[it->second];
}

TIniContent::Section& TIniContent::SectionFor(const std::string& name) {
  // emplace leaves an existing position alone, so asking for MAIN after Main returns the first
  // section with its first spelling. A new name gets the position that push_back fills next.
  const auto [it, added] = index.emplace(FoldName(name), sections.size());
  if (added) sections.push_back(Section{name, {}, {}});
  return sections[it->second];
}

const TIniContent::Entry* TIniContent::FindEntry(const Section& section, const std::string& key) {
  if (key.empty()) return nullptr;
  const auto it = section.keys.find(FoldName(key));
  return it == section.keys.end() ? nullptr : &section.entries[it->second];
}

void TIniContent::SetValue(Section& section, const std::string& key, const std::string& value) {
  if (key.empty()) {
    section.entries.push_back(Entry{key, value, {}});
    return;
  }
  const auto [it, added] = section.keys.emplace(FoldName(key), section.entries.size());
  if (added) {
    section.entries.push_back(Entry{key, value, {}});
  } else {
    section.entries[it->second].value = value;
  }
}

void TIniContent::EraseSection(const std::string& name) {
  const auto it = index.find(FoldName(name));
  if (it == index.end()) return;
  sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Of three sections, erasing the first moves the others from 1 and 2 to 0 and 1; the old
  // positions would be one too far.
  Reindex();
}

void TIniContent::DeleteKey(Section& section, const std::string& key) {
  const auto it = section.keys.find(FoldName(key));
  if (it == section.keys.end()) return;
  section.entries.erase(section.entries.begin() + static_cast<std::ptrdiff_t>(it->second));
  Reindex(section);
}

void TIniContent::Clear() {
  preamble.clear();
  sections.clear();
  index.clear();
}

void TIniContent::Reindex() {
  index.clear();
  for (std::size_t i = 0; i < sections.size(); ++i) index.emplace(FoldName(sections[i].name), i);
}

void TIniContent::Reindex(Section& section) {
  section.keys.clear();
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    // Lines without a key still take up a position: after one comment line the first key is at 1.
    if (!section.entries[i].key.empty()) section.keys.emplace(FoldName(section.entries[i].key), i);
  }
}

}  // namespace quorlen

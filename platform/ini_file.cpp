#include "platform/ini_file.h"

#include <strings.h>

#include <charconv>
#include <cstdio>

#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// An entry is one line of the file: a line break inside a name or a value
// would otherwise start a key or a section of its own when the file is read.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) { Reload(); }

void TMemIniFile::Reload() {
  preamble_.clear();
  sections_.clear();
  std::string text;
  if (!fileName_.empty() && ReadWholeFile(fileName_, text)) Parse(text);
}

void TMemIniFile::Parse(const std::string& text) {
  size_t pos = 0;
  // 1 + the index of the section that takes the lines that follow; 0 before the first section.
  size_t current = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      const std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
      // A section that appears twice is one section, as the readers of these files see it.
      const Section* found = FindSection(name);
      if (found == nullptr) sections_.push_back(Section{name, {}});
      current = found == nullptr ? sections_.size() : static_cast<size_t>(found - sections_.data()) + 1;
      continue;
    }
    Entry entry;
    entry.raw = line;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && !trimmed.empty() && trimmed[0] != ';') {
      entry.key = Trim(line.substr(0, eq));
      entry.value = Trim(line.substr(eq + 1));
    }
    if (current == 0) {
      if (!trimmed.empty()) preamble_.push_back(line);
    } else if (!trimmed.empty()) {
      Section& section = sections_[current - 1];
      bool duplicate = false;
      if (!entry.key.empty()) {
        for (Entry& existing : section.entries) {
          if (!existing.key.empty() && SameName(existing.key, entry.key)) {
            existing.value = entry.value;  // the first spelling stays, the last value wins
            duplicate = true;
            break;
          }
        }
      }
      if (!duplicate) section.entries.push_back(entry);
    }
  }
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) const {
  for (const Section& s : sections_) {
    if (SameName(s.name, name)) return &s;
  }
  return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) {
  for (Section& s : sections_) {
    if (SameName(s.name, name)) return &s;
  }
  return nullptr;
}

const TMemIniFile::Entry* TMemIniFile::FindEntry(const Section& section, const std::string& key) {
  for (const Entry& e : section.entries) {
    if (!e.key.empty() && SameName(e.key, key)) return &e;
  }
  return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return defaultValue;
  const Entry* e = FindEntry(*s, key);
  return e == nullptr ? defaultValue : e->value;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (!e.key.empty() && SameName(e.key, key)) {
      e.value = value;
      return;
    }
  }
  s->entries.push_back(Entry{key, value, {}});
}

long long TMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   long long defaultValue) const {
  const std::string text = ReadString(section, key, "");
  if (text.empty()) return defaultValue;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) return defaultValue;
  return value;
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key,
                               long long value) {
  WriteString(section, key, std::to_string(value));
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key,
                           bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::chrono::seconds TMemIniFile::ReadTime(const std::string& section, const std::string& key,
                                           std::chrono::seconds defaultValue) const {
  std::chrono::seconds value{};
  return ParseTimeOfDay(ReadString(section, key, ""), value) ? value : defaultValue;
}

void TMemIniFile::WriteTime(const std::string& section, const std::string& key,
                            std::chrono::seconds value) {
  WriteString(section, key, FormatTimeOfDay(value));
}

bool TMemIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  return s != nullptr && FindEntry(*s, key) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) {
      if (!e.key.empty()) keys.push_back(e.key);
    }
  }
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::string> lines;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) {
      if (!e.key.empty()) lines.push_back(e.key + "=" + e.value);
    }
  }
  return lines;
}

void TMemIniFile::EraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameName(it->name, section)) {
      sections_.erase(it);
      return;
    }
  }
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = FindSection(section);
  if (s == nullptr) return;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (!it->key.empty() && SameName(it->key, key)) {
      s->entries.erase(it);
      return;
    }
  }
}

void TMemIniFile::Clear() {
  preamble_.clear();
  sections_.clear();
}

std::string TMemIniFile::ToText() const {
  std::string text;
  for (const std::string& line : preamble_) text += line + "\r\n";
  for (const Section& s : sections_) {
    text += "[" + OneLine(s.name) + "]\r\n";
    for (const Entry& e : s.entries) {
      text += OneLine(e.key.empty() ? e.raw : e.key + "=" + e.value) + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

bool TMemIniFile::UpdateFile() const { return WriteFileAtomic(fileName_, ToText()); }

bool ParseTimeOfDay(const std::string& text, std::chrono::seconds& out) {
  const std::string t = Trim(text);
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    size_t digits = 0;
    int value = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 2) {
      value = value * 10 + (t[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    parts[count++] = value;
    if (i == t.size()) break;
    if (t[i] != ':') return false;
    ++i;
  }
  if (i != t.size() || count < 2) return false;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  out = std::chrono::seconds(parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

std::string FormatTimeOfDay(std::chrono::seconds value) {
  long long s = value.count() % 86400;
  if (s < 0) s += 86400;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buffer;
}

}  // namespace quorlen

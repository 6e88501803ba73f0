/*
 * Gives typed reads and writes over a parsed settings file held in memory. Three fields work
 * together: content_ is the present state, read_ the state that changes are measured from, and
 * fillers_ the keys added as defaults. Loading makes content_ and read_ the same object, and the
 * first write gives content_ a copy of its own. UpdateFile passes both to WriteSettingsChanges
 * and, once that succeeds, lets them share one object again. Typed values are stored as text
 * through WriteString.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <cstdio>

#include "platform/ascii_text.h"
#include "platform/ini_file_cache.h"
#include "platform/settings_write.h"
#include "platform/system_root.h"

namespace quorlen {

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) { Reload(); }

TMemIniFile::TMemIniFile(std::string fileName, TIniContent content)
    : fileName_(std::move(fileName)), content_(std::make_shared<const TIniContent>(std::move(content))), owned_(true) {
  // read_ shares the object, so its count is 2 and the first write through Mutable makes a copy,
  // although owned_ is already true.
  read_ = content_;
}

// The first write after loading copies the whole content, and further writes change that copy in
// place. Once UpdateFile lets read_ share it, the count is 2 and the next write copies again,
// which keeps read_ unchanged as the base of the comparison. A section or entry looked up before
// the call may belong to the old object, so it has to be looked up in the result.
TIniContent& TMemIniFile::Mutable() {
  // A copy of its own that nobody else holds (a count of 1 cannot grow
  // meanwhile: no one else can reach it) may be changed in place.
  if (!owned_ || content_.use_count() != 1) {
    content_ = std::make_shared<TIniContent>(*content_);
    owned_ = true;
  }
  return const_cast<TIniContent&>(*content_);
}

void TMemIniFile::Reload() {
  content_ = LoadIniContent(fileName_);
  owned_ = false;
  read_ = content_;
  // The fillers name keys of the content just dropped.
  fillers_.clear();
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const TIniContent::Section* s = content_->FindSection(section);
  if (s == nullptr) return defaultValue;
  const TIniContent::Entry* e = TIniContent::FindEntry(*s, key);
  // A key that is present with an empty value gives the empty text, not the default.
  return e == nullptr ? defaultValue : e->value;
}

std::string TMemIniFile::ReadProfileString(const std::string& section, const std::string& key,
                                           const std::string& defaultValue) const {
  // Without this test a default that stands in quotes would lose them below.
  if (!ValueExists(section, key)) return defaultValue;
  std::string value = ReadString(section, key, defaultValue);
  // The size test leaves a lone quote, which is first and last character at once, as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  TIniContent::SetValue(Mutable().SectionFor(section), key, value);
}

void TMemIniFile::WriteDefault(const std::string& section, const std::string& key, const std::string& value) {
  if (ValueExists(section, key)) return;
  WriteString(section, key, value);
  fillers_.push_back({section, key});
}

long long TMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   long long defaultValue) const {
  const std::string text = ReadString(section, key, "");
  if (text.empty()) return defaultValue;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a minus sign but no plus sign, so +5 is read from the 5 on.
  if (*first == '+') ++first;
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // 12x stops before the x, and a number too large for long long sets ec; both read as the
  // default.
  if (ec != std::errc() || ptr != last || first == last) return defaultValue;
  return value;
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key,
                               long long value) {
  WriteString(section, key, std::to_string(value));
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key,
                           bool defaultValue) const {
  // 2 reads as true, while a word such as yes is no integer and gives the default.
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
  return content_->FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const TIniContent::Section* s = content_->FindSection(section);
  return s != nullptr && TIniContent::FindEntry(*s, key) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(content_->sections.size());
  for (const TIniContent::Section& s : content_->sections) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TIniContent::Section* s = content_->FindSection(section)) {
    for (const TIniContent::Entry& e : s->entries) {
      if (!e.key.empty()) keys.push_back(e.key);
    }
  }
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::string> lines;
  if (const TIniContent::Section* s = content_->FindSection(section)) {
    for (const TIniContent::Entry& e : s->entries) {
      if (!e.key.empty()) lines.push_back(e.key + "=" + e.value);
    }
  }
  return lines;
}

void TMemIniFile::EraseSection(const std::string& section) {
  // The test comes first so that erasing a missing section does not copy content shared with the
  // cache.
  if (SectionExists(section)) Mutable().EraseSection(section);
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (!ValueExists(section, key)) return;
  // The section is looked up in what Mutable returns, since the one ValueExists saw may be in the
  // shared content. That test also makes sure the pointer is not null.
  TIniContent::DeleteKey(*Mutable().FindSection(section), key);
}

void TMemIniFile::Clear() {
  // read_ stays, so the next UpdateFile compares the new content with the file as last read or
  // written.
  content_ = std::make_shared<TIniContent>();
  owned_ = true;
}

std::string TMemIniFile::ToText() const { return content_->ToText(); }

bool TMemIniFile::UpdateFile() const {
  // After a failure read_ and fillers_ are unchanged, so a later call tries the same changes
  // again.
  if (!WriteSettingsChanges(fileName_, *read_, *content_, fillers_)) return false;
  read_ = content_;
  fillers_.clear();
  return true;
}

bool ParseTimeOfDay(const std::string& text, std::chrono::seconds& out) {
  const std::string t = Trim(text);
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    size_t digits = 0;
    int value = 0;
    // At most two digits make a part: in 123:00 the 3 is left where a colon must stand, and the
    // text is refused.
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
  // An hour alone, such as 7, leaves the loop with a count of 1 and is refused.
  if (i != t.size() || count < 2) return false;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  // 7:05 leaves the seconds at 0 and gives 7 * 3600 + 5 * 60 = 25500. out is set here alone, so a
  // refused text leaves it untouched.
  out = std::chrono::seconds(parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

std::string FormatTimeOfDay(std::chrono::seconds value) {
  long long s = value.count() % 86400;
  // The remainder keeps the sign of the value: -60 becomes 86340 here and is written 23:59:00,
  // while 90000 has already wrapped to 3600, 01:00:00.
  if (s < 0) s += 86400;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buffer;
}

}  // namespace quorlen

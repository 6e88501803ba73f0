#pragma once
// Who writes the settings files: one row per writer, with the file, the keys
// it may change, when, and by which rule. The one write path
// (settings_write.h) looks every key it changes up here, and counts a change
// no row names; the tests hold each writer between its read and its write
// while another writes, walking these rows.
#include <cstdint>
#include <span>
#include <string>

namespace quorlen {

enum class TSettingsRule {
  // A dialog's Save: the keys the owner changed in it, into the file as it is now.
  OwnersChanges,
  // A program's settings object: the members it changed since it read the file.
  ChangedMembers,
  // Decided on the file's own values under its lock (a switch made only
  // from where the other switch left it).
  OnFileValues,
  // Advanced from the number in the file under its lock, never from a copy.
  Counter,
  // Made when missing: a first installation's defaults, or a value the
  // installation needs that nobody set.
  Default,
};

struct TSettingsWriter {
  const char* program;  // whose code writes
  const char* writer;   // what writes, as the code names it
  const char* file;     // the file's own name (compared without case)
  // "SECTION/KEY" items separated by ';'. "SECTION/*" is every key of the
  // section, "*/*" every key of the file (the registry's stores), a part
  // ending in '*' every name it begins, and one ending in '#' the numbered
  // keys (MERCHANTID1, MERCHANTID2, ...). A file "*.ini" is any such file.
  const char* keys;
  const char* when;
  TSettingsRule rule;
};

std::span<const TSettingsWriter> SettingsWriters();

// Whether a row names the key of the file (the path's last part).
bool SettingsKeyListed(const std::string& path, const std::string& section, const std::string& key);

// How many keys the write path changed that no row names (tests keep it 0).
std::uint64_t UnlistedSettingsChanges();
void CountUnlistedSettingsChange();

}  // namespace quorlen

/*
 * Judges whether text just read from a settings file has lost content next to the text this
 * process knew before. A caller gets the earlier text from SeenSettings, hands it with a fresh
 * read to SettingsCutReason, and can pass a message on to TellSettingsCut. Both texts are compared
 * as the parser renders them, so a difference the parser does not keep counts for nothing. The
 * sink is shared by all threads under one mutex.
 */
#include "platform/settings_cut.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "platform/ini_content.h"
#include "platform/ini_file_cache.h"

namespace quorlen {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& CutSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

bool EndsMidLine(const std::string& text) { return !text.empty() && text.back() != '\n' && text.back() != '\r'; }

// The first section of `seen` that `now` lacks; empty when none.
std::string MissingSection(const TIniContent& now, const TIniContent& seen) {
  for (const TIniContent::Section& section : seen.sections) {
    if (now.FindSection(section.name) == nullptr) return section.name;
  }
  return {};
}

// The first key of `seen` that `now` lacks, as "[section] key"; empty when none.
std::string MissingKey(const TIniContent& now, const TIniContent& seen) {
  for (const TIniContent::Section& section : seen.sections) {
    const TIniContent::Section* kept = now.FindSection(section.name);
    for (const TIniContent::Entry& entry : section.entries) {
      if (entry.key.empty()) continue;
      // When SettingsCutReason calls this, `kept` is not null: a missing section has been reported
      // before.
      if (kept == nullptr || TIniContent::FindEntry(*kept, entry.key) == nullptr) {
        return "[" + section.name + "] " + entry.key;
      }
    }
  }
  return {};
}

}  // namespace

std::string SettingsCutReason(const std::string& text, const TFileStamp& identity, const TSeenSettings& seen) {
  if (identity.inode == 0 || seen.text.empty()) return {};
  // Replaced whole by a writer that renames, as every writer of the system does.
  if (seen.identity.inode != 0 &&
      (seen.identity.inode != identity.inode || seen.identity.device != identity.device)) {
    return {};
  }
  // Reached also when the earlier identity is not known (inode 0); content alone decides then.
  const TIniContent now = TIniContent::Parse(text);
  const std::string nowText = now.ToText();
  if (nowText == seen.text) return {};
  const TIniContent before = TIniContent::Parse(seen.text);
  const std::string sizes =
      " (" + std::to_string(nowText.size()) + " bytes where " + std::to_string(seen.text.size()) + " were seen)";
  // The raw text is tested here, while the sizes in the message are those of the rendered texts.
  if (EndsMidLine(text)) return "it ends in the middle of a line" + sizes;
  if (const std::string section = MissingSection(now, before); !section.empty()) {
    return "its section [" + section + "] is missing" + sizes;
  }
  // A lost key counts only in a smaller text: with 90 bytes seen, 95 now without an old key pass
  // as an edit, 80 do not.
  if (nowText.size() < seen.text.size()) {
    if (const std::string key = MissingKey(now, before); !key.empty()) return "it is shorter and lacks " + key + sizes;
  }
  return {};
}

TSeenSettings SeenSettings(const std::string& path, const std::string* copyText) {
  TSeenSettings seen;
  std::string cached;
  if (CachedIniText(path, cached, seen.identity)) {
    seen.text = TIniContent::Parse(cached).ToText();
  } else if (copyText != nullptr) {
    seen.text = *copyText;
  }
  return seen;
}

void SetSettingsCutSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  CutSink() = std::move(sink);
}

void TellSettingsCut(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // Copied so that the call runs without the mutex: a sink that sets another sink does not
    // deadlock.
    sink = CutSink();
  }
  if (sink) sink(text);
  else (void)!::write(STDERR_FILENO, (text + "\n").data(), text.size() + 1);
}

}  // namespace quorlen

#pragma once
// Whether a settings file read under its folder's lock is whole. Every writer
// of the system replaces a settings file whole (a new file renamed into
// place), so a file that changed in place since this process saw it whole was
// rewritten by a program that does not take the lock (another release sharing
// the folder, say) and may have been caught half-way. Such a read is not whole
// when it ends in the middle of a line, lacks a section seen before, or is
// shorter than what was seen and lacks a key of it; nothing is merged into it
// and nothing is written over it.
#include <functional>
#include <string>

#include "platform/file_stamp.h"

namespace quorlen {

// The file as this process last saw it whole: its text as the parser gives it
// back, and its identity where that is known (`identity.inode` 0: not known).
struct TSeenSettings {
  std::string text;
  TFileStamp identity;
};

// Why `text`, read now from the file of `identity` (inode 0: missing), is not
// whole next to `seen`; empty when it is whole. A file missing, replaced since
// it was seen, or just as it was seen is whole.
std::string SettingsCutReason(const std::string& text, const TFileStamp& identity, const TSeenSettings& seen);

// What this process last saw whole of the file: what its readers last read
// whole of it or its writers wrote, else `copyText` (a writer's own copy as the parser gives it
// back; null for none), whose file is not known.
TSeenSettings SeenSettings(const std::string& path, const std::string* copyText);

// Where the refusal of a file found cut is told (standard error while none
// is set): the program's trace and audit. Any thread.
void SetSettingsCutSink(std::function<void(const std::string&)> sink);
void TellSettingsCut(const std::string& text);

}  // namespace quorlen

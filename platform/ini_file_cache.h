#pragma once
// Settings files parsed once per change. Every reader of a settings file in
// this process shares one parsed copy, kept with the file's identity (device,
// inode, size, modification and change times): a read that finds the identity
// unchanged costs one stat and no parse. A file changed so recently that a
// later change could leave its identity as it is (the clock of file times is
// coarse) is read again and compared with the copy until it has been quiet for
// a while, so a change on disk is always seen by the next read.
//
// Within passes of the request loop (settings_pass.h) a quiet or missing file
// is not looked at again while no change to it is reported
// (settings_changes.h) and a look's time has not gone by since a pass looked.
// A file that a pass finds gone (deleted, or its folder renamed under a
// spelling remembered by MapPath) keeps its content for that pass, and its
// path is mapped afresh; found missing again, it reads as missing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_stamp.h"
#include "platform/ini_content.h"

namespace quorlen {

// Largest settings file read.
inline constexpr std::uint64_t kMaxSettingsBytes = 4u << 20;

// The file's content as it is on disk now; empty content when it is missing.
// Anything but a regular file of at most kMaxSettingsBytes (a link, a FIFO, a
// folder) or a file that cannot be read is not read: the problem, naming the
// file, goes once to the settings problem sink, and the content read before
// (empty when there was none) stays in force.
std::shared_ptr<const TIniContent> LoadIniContent(const std::string& path);

// The file's text as it is on disk now, past the cache and the pass (for
// the writers, under their lock): true with `text` empty when the file is
// missing; false, with `problem`, when it is there but cannot be read as a
// settings file.
bool ReadIniTextNow(const std::string& path, std::string& text, std::string& problem);
// The same, with the identity of the file read (all zero when it is missing).
bool ReadIniTextNow(const std::string& path, std::string& text, std::string& problem, TFileStamp& identity);

// The text this process last read of the file, or wrote to it, and that
// file's identity, without a look at the disk; false when it holds none.
bool CachedIniText(const std::string& path, std::string& text, TFileStamp& identity);

// Receives "ERROR: the settings file ... is not read: <why>; ..." once per
// file and problem (standard error while none is set). Any thread.
void SetSettingsProblemSink(std::function<void(const std::string&)> sink);

// Keeps the text just written to the file as its parsed copy, so that a save
// is seen by the next read without reading the file back.
void StoreIniContent(const std::string& path, const std::string& text);

// How many times a settings file has been read from disk by this process
// (for tests that check that an unchanged file is not read again).
std::uint64_t IniFileReads();
// How many times this process has written a settings file.
std::uint64_t IniFileWrites();

}  // namespace quorlen

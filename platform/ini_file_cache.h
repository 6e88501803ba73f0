#pragma once
// Settings files parsed once per change. Every reader of a settings file in
// this process shares one parsed copy, kept with the file's identity (device,
// inode, size, modification and change times): a read that finds the identity
// unchanged costs one stat and no parse. A file changed so recently that a
// later change could leave its identity as it is (the clock of file times is
// coarse) is read again and compared with the copy until it has been quiet for
// a while, so a change on disk is always seen by the next read.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ini_content.h"

namespace quorlen {

// The file's content as it is on disk now; empty content when it is missing
// or cannot be read.
std::shared_ptr<const TIniContent> LoadIniContent(const std::string& path);

// Keeps the text just written to the file as its parsed copy, so that a save
// is seen by the next read without reading the file back.
void StoreIniContent(const std::string& path, const std::string& text);

// How many times a settings file has been read from disk by this process
// (for tests that check that an unchanged file is not read again).
std::uint64_t IniFileReads();
// How many times this process has written a settings file.
std::uint64_t IniFileWrites();

}  // namespace quorlen

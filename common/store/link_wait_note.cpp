/*
 * Keeps, reads and removes the one-line waiting note of a link program. The text passes through
 * the same cleaning when written and when read, so a reader gets printable ASCII whatever the file
 * holds.
 */
#include "common/store/link_wait_note.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

constexpr const char* kNoteFile = "Waiting.txt";

}  // namespace

std::string LinkWaitNotePath(TLinkServer link) { return MapPath(JoinPath(LinkServerFolder(link), kNoteFile)); }

// Cleaned before writing, so the file itself never exceeds kLinkWaitNoteLimit bytes through this
// path.
void WriteLinkWaitNote(TLinkServer link, const std::string& text) {
  (void)WriteFileAtomic(LinkWaitNotePath(link), LinkWaitNoteText(text), kGroupReadFileMode);
}

// The result is ignored, so clearing is harmless when no note exists.
void ClearLinkWaitNote(TLinkServer link) { (void)::unlink(LinkWaitNotePath(link).c_str()); }

std::string ReadLinkWaitNote(TLinkServer link) {
  // In a folder the group writes: opened as every such file is, never through
  // a link, and only when it is a regular file.
  const int fd = OpenFileSafely(LinkWaitNotePath(link), O_RDONLY, TFileMode{kGroupReadFileMode}, kAnyOwner);
  if (fd < 0) return {};
  std::string bytes(kLinkWaitNoteLimit, '\0');
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  // A failed read (-1) or an empty file gives an empty note.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return LinkWaitNoteText(bytes);
}

std::string LinkWaitNoteText(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && text.size() < kLinkWaitNoteLimit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const bool printable = c > ' ' && c < 0x7F;
    // "Key\r\n\tlate" becomes "Key late": the first control byte adds a blank, the next two find
    // one already there.
    if (printable) {
      text += static_cast<char>(c);
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace quorlen

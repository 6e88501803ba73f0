#pragma once
// What a link program (KdrCom, FennickCom) is waiting for in the middle of a
// call, told to the server, whose trace is the window a person watches: the
// program keeps a one-line note in its data folder while a wait of its own
// lasts (the card-data key from a key service that does not answer), and
// removes it when the wait ends; the server traces the note while its call
// to that program is out. One place for the note's file and its text.
#include <string>

#include "common/store/link_row_writers.h"

namespace quorlen {

// The longest note read back; the rest of a longer file is not read.
inline constexpr std::size_t kLinkWaitNoteLimit = 400;

// The note's file in the link program's data folder.
std::string LinkWaitNotePath(TLinkServer link);
// Writes the note (whole, at once); a failure is silent: the note only tells.
void WriteLinkWaitNote(TLinkServer link, const std::string& text);
void ClearLinkWaitNote(TLinkServer link);
// The note as it stands, empty when there is none.
std::string ReadLinkWaitNote(TLinkServer link);
// The text of a note's bytes as the server traces them: printable ASCII only
// (anything else, NUL and line ends included, becomes a blank, blanks run
// together), cut at kLinkWaitNoteLimit, trimmed.
std::string LinkWaitNoteText(const std::string& bytes);

}  // namespace quorlen

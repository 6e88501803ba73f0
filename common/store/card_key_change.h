#pragma once
// The card-data key change as one unit (TEncryptionKey::ChangeKeyAndReEncrypt)
// and its repair after a crash. A journal, $QUORLEN_ROOT/etc/keychange.journal
// (0600), records the change's state, the old key encrypted under the new one
// and the files being replaced, so that the rows, the files and the key the
// service holds never disagree:
//   preparing  every temporary that may be written named; they are being
//              written (new file contents under temporary names)
//   prepared   the temporaries written, those that were named
//   storing    rows updated (not committed), the new key being stored
//   stored     the new key stored; the commit follows
//   committed  rows committed; the files are being renamed into place
// The journal goes last. A journal found at start-up is finished (rows
// committed: the files renamed) or undone (the old key stored again where it
// may have been replaced, the temporary files removed), and the start says
// which. Temporaries no journal names (written before the journal by an
// earlier version, whose key was never stored) are removed at start-up too:
// nothing under a key nobody holds outlives a kill.
#include <functional>
#include <string>
#include <vector>

#include "common/store/key_bound_files.h"

namespace quorlen {

// What the change needs of the program that runs it.
struct TKeyChangeSources {
  // The key-bound files (KeyBoundFiles with the program's transaction folders).
  std::function<std::vector<TKeyBoundFile>()> Files;
  // Why no change may start now (requests being processed); empty when it may.
  std::function<std::string()> BusyReason;
};

// Installed by the server at start-up; without it the change finds the files
// of the installation folder and never counts as busy.
void SetKeyChangeSources(TKeyChangeSources sources);
// Why no change may start now; empty when it may.
std::string KeyChangeBusyReason();

std::string KeyChangeJournalPath();

struct TKeyChangeRecovery {
  bool Found = false;     // a journal was there
  bool Resolved = true;   // the data and the key agree again; the journal is gone
  std::string Text;       // what was done, for the trace and the audit
};

// Finishes or undoes a change that a crash interrupted.
TKeyChangeRecovery RecoverKeyChange();

// RecoverKeyChange at start-up: its text traced (as an error when unresolved)
// through `trace` (the trace log when empty) and written to the event log as
// a data-protection event.
void RecoverKeyChangeAtStartup(const std::function<void(bool isError, const std::string& text)>& trace = {});

// Whether the card data already stored reads under `key`: a sample of the
// newest card numbers, most of which must decrypt (one row under a foreign
// key may stand among them). True when no card number is stored. A key set
// "to match restored data" without re-encryption must pass it, or the rows
// would be under one key and the service under another.
[[nodiscard]] bool StoredCardsReadableUnder(const std::string& key);
// Of the same sample: how many card numbers are stored in it, and how many
// of them read under `key`.
struct TCardSample {
  int Seen = 0;
  int Readable = 0;
};
[[nodiscard]] TCardSample NewestCardsUnder(const std::string& key);

// What a change left behind, for its box, the trace and the audit: how many
// values could not be read under the previous key, the files they are in
// (each once, with its count; the first ten named) and the database's card
// fields (by row). One line for the trace and the audit; a line each for a
// box, where long paths would otherwise wrap in the middle.
enum class TLeftBehindForm { OneLine, Lines };
std::string LeftBehindText(const std::vector<TUnreadValue>& unreadable,
                           TLeftBehindForm form = TLeftBehindForm::OneLine);

// Called with each state's name once the journal holds it, and with
// kKeyChangeFilePrepared after each temporary written and
// kKeyChangeFileRenamed after each renamed into place (tests stop the change
// there). Empty: none.
void SetKeyChangeStageHook(std::function<void(const std::string&)> hook);
inline constexpr const char* kKeyChangeFilePrepared = "file prepared";
inline constexpr const char* kKeyChangeFileRenamed = "file renamed";

}  // namespace quorlen

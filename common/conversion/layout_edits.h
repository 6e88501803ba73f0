#pragma once
// The layout upgrades of old history files as data: each step is its layout
// test, its backup folder and, per kind of file, a list of field edits that
// one routine walks in order over every line.
#include <span>
#include <string>

namespace quorlen {

class TTranFileConvert;

enum class TEditKind {
  InsertAt,   // insert the value at the position (kAtEnd: append), `count` times
  SetAt,      // AddField: replace, or pad with single blanks and append
  ReplaceAt,  // replace an existing position; a missing one raises
};

enum class TEditValue {
  Text,                      // the edit's text
  MerchantId,                // the first merchant's ids
  BankId,
  RenamedOverrideOf,         // the type name, "CC Override" renamed
  CopyOf,                    // the field at `from`
  MaskOf,                    // MaskAccount of `from`
  CardNameOf,                // CardTypeName of `from` (raises for a garbled account)
  RecordScrambleOf,          // the record scrambling of `from`
  FirstToRecordScrambleOf,   // first scrambling of `from` undone, then record-scrambled
  EfsNetAccountOf,           // "e" and the record scrambling of `from`
  LocalDateOf,               // GetLocalDate of `from` (date) and `from2` (time)
  LocalTimeOf,               // GetLocalTime of the same
};

inline constexpr int kAtEnd = -1;

struct TFieldEdit {
  TEditKind kind;
  int position;
  TEditValue value;
  const char* text = "";
  int from = 0;
  int from2 = 0;
  int count = 1;
};

struct TKindEdits {
  char kind;
  std::span<const TFieldEdit> edits;
};

enum class TBackupFolder { Version11, Version20, Version501, Version504 };

struct TUpgradeStep {
  const char* name;
  bool (TTranFileConvert::*layoutTest)(const std::string& line, char kind);
  TBackupFolder backup;
  bool trimTrailingEmpty;
  std::span<const TKindEdits> kinds;
  // Edits for a kind that the list does not name; 0 for none (lines only re-joined).
  char otherKinds;
};

}  // namespace quorlen

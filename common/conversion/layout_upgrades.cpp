// The layout tests and upgrade steps that bring the history files of earlier
// versions to their last layout before they are imported.
#include <sys/stat.h>

#include <array>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/conversion/layout_edits.h"
#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/report_utility.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// The version tag of the credit and debit layouts from 3.1 on.
constexpr const char* kVersionTag = " 3.1 ";
// A field that a step adds empty.
constexpr const char* kEmpty = "  ";

// A lower bound for one kind of file: a line with more fields than this still passes.
struct TFieldCount {
  char kind;
  int fields;
};

// Fields that a line needs to count as 2.0 already. A 1.1 credit line of 19 fields falls short,
// and its upgrade adds 1 and then 7 to reach the 27.
constexpr TFieldCount kVersion2Counts[] = {{kAdministrativeKind, 23}, {kCreditKind, 27}};
constexpr TFieldCount kVersion3Counts[] = {{kAdministrativeKind, 23}, {kCreditKind, 37}, {kDebitKind, 23}};
// The 2.0 edits fill positions up to 39 for credit and 25 for debit, which makes 40 and 26 fields.
// A file raised straight from 2.0 therefore passes these counts, and the 3.0 edits do not touch it
// again.
constexpr TFieldCount kVersion31Counts[] = {{kAdministrativeKind, 23}, {kCreditKind, 39}, {kDebitKind, 25}};

// True when the kind is not counted by the table or the line has enough fields.
bool HasFieldCount(std::span<const TFieldCount> counts, char kind, std::size_t fields) {
  for (const TFieldCount& count : counts) {
    if (count.kind == kind) return fields >= static_cast<std::size_t>(count.fields);
  }
  return true;
}

// Raises instead of reading outside the list; during an edit that fails the whole step. The
// negative test comes first because the cast would turn -1 into a huge position.
const std::string& FieldAt(const std::vector<std::string>& fields, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fields.size()) {
    throw EQuorlenError("List index out of bounds (" + std::to_string(position) + ")");
  }
  return fields[static_cast<std::size_t>(position)];
}

// An insert carries only literal text, repeated `count` times; it has no source positions because
// ApplyEdits does not ask EditValue for it.
constexpr TFieldEdit Insert(int position, const char* text, int count = 1) {
  return {TEditKind::InsertAt, position, TEditValue::Text, text, 0, 0, count};
}
// `from` and `from2` are positions in the list as it stands when the edit runs, so they must allow
// for the inserts and replacements listed before it.
constexpr TFieldEdit Set(int position, TEditValue value, int from = 0, int from2 = 0) {
  return {TEditKind::SetAt, position, value, "", from, from2, 1};
}
constexpr TFieldEdit SetText(int position, const char* text) {
  return {TEditKind::SetAt, position, TEditValue::Text, text, 0, 0, 1};
}
constexpr TFieldEdit Replace(int position, TEditValue value, int from = 0) {
  return {TEditKind::ReplaceAt, position, value, "", from, 0, 1};
}
constexpr TFieldEdit ReplaceText(int position, const char* text) {
  return {TEditKind::ReplaceAt, position, TEditValue::Text, text, 0, 0, 1};
}

// 1.1 to 2.0. Positions of the untagged 2.0 layout.
constexpr TFieldEdit kCredit11To20[] = {
    Replace(0, TEditValue::RenamedOverrideOf, 0),
    Insert(13, kEmpty),                   // second amount
    Insert(kAtEnd, kEmpty, 7),
    Replace(24, TEditValue::CopyOf, 19),  // clerk as entered
    Replace(25, TEditValue::CopyOf, 15),  // receipt number as entered
};
// The four fields at 12 push the later ones up. A 1.1 line of 16 fields ends with 16 + 4 + 3 = 23,
// the count that the 2.0 test asks for.
constexpr TFieldEdit kAdministrative11To20[] = {
    Insert(12, kEmpty, 4),  // debit purchase and return counts and amounts
    Insert(kAtEnd, kEmpty, 3),
};

// 2.0 to 3.1.
constexpr TFieldEdit kCredit20To31[] = {
    Insert(0, kVersionTag),
    SetText(28, kEmpty),  // entry mode, market data, merchant type
    SetText(29, kEmpty),
    SetText(30, kEmpty),
    Set(31, TEditValue::MerchantId),
    Set(32, TEditValue::BankId),
    SetText(33, kEmpty),
    SetText(34, kEmpty),  // acquirer reference data
    SetText(35, kEmpty),
    Set(36, TEditValue::MaskOf, 3),
    Set(37, TEditValue::CardNameOf, 3),
    Replace(3, TEditValue::RecordScrambleOf, 3),
    ReplaceText(15, kEmpty),
    Set(38, TEditValue::LocalDateOf, 9, 10),
    Set(39, TEditValue::LocalTimeOf, 9, 10),
};
// The tag goes in first, so the later positions count it: the account at 1 in a 2.0 line is read
// at 2 here. Mask and card name must be taken before the account is replaced by its scrambling,
// because they are worked out from the number as the old line holds it. The credit list keeps the
// same order around its position 3.
constexpr TFieldEdit kDebit20To31[] = {
    Insert(0, kVersionTag),
    Set(20, TEditValue::MerchantId),
    Set(21, TEditValue::BankId),
    Set(22, TEditValue::MaskOf, 2),
    Set(23, TEditValue::CardNameOf, 2),
    Replace(2, TEditValue::RecordScrambleOf, 2),
    Set(24, TEditValue::LocalDateOf, 8, 9),
    Set(25, TEditValue::LocalTimeOf, 8, 9),
};

// 3.0 to 3.1.
constexpr TFieldEdit kCredit30To31[] = {
    ReplaceText(0, kVersionTag),
    Set(38, TEditValue::LocalDateOf, 9, 10),
    Set(39, TEditValue::LocalTimeOf, 9, 10),
    Replace(3, TEditValue::FirstToRecordScrambleOf, 3),
};
// Position 0 already holds a field that is overwritten, so nothing shifts. The account only
// changes from the first scrambling to the record scrambling, and no other edit in the list reads
// it.
constexpr TFieldEdit kDebit30To31[] = {
    ReplaceText(0, kVersionTag),
    Set(24, TEditValue::LocalDateOf, 8, 9),
    Set(25, TEditValue::LocalTimeOf, 8, 9),
    Replace(2, TEditValue::FirstToRecordScrambleOf, 2),
};

// EFSNet to 5.04.
constexpr TFieldEdit kEfsNetTo504[] = {
    Replace(3, TEditValue::EfsNetAccountOf, 3),
};

// Debit is not named here, so it takes the step's otherKinds, the credit edits.
constexpr TKindEdits kVersion2Kinds[] = {{kCreditKind, kCredit11To20}, {kAdministrativeKind, kAdministrative11To20}};
// Administrative files have no entry and this step has no fallback: when the first line has fewer
// than 23 fields, the file is backed up and its lines are re-joined without edits.
constexpr TKindEdits kVersion3Kinds[] = {{kCreditKind, kCredit20To31}, {kDebitKind, kDebit20To31}};
constexpr TKindEdits kVersion31Kinds[] = {{kCreditKind, kCredit30To31}, {kDebitKind, kDebit30To31}};
constexpr TKindEdits kVersion504Kinds[] = {{kEfsNetKind, kEfsNetTo504}};

// Trailing empty fields stay in this step because its edits append relative to the end of the
// line. If a credit line of 19 fields were trimmed to 17, it would end with 25 instead of 27, and
// the replacement at 25 would raise. The later steps write their new fields at fixed positions
// with SetAt, which pads a shortened line.
const TUpgradeStep kVersion2Step{"ConvertSingleFileToVersion2", &TTranFileConvert::Valid2TranFormat,
                                 TBackupFolder::Version11, false, kVersion2Kinds, kCreditKind};
const TUpgradeStep kVersion3Step{"ConvertSingleFileToVersion3", &TTranFileConvert::Valid3TranFormat,
                                 TBackupFolder::Version20, true, kVersion3Kinds, 0};
const TUpgradeStep kVersion31Step{"ConvertSingleFileToVersion31", &TTranFileConvert::Valid31TranFormat,
                                  TBackupFolder::Version501, true, kVersion31Kinds, 0};
const TUpgradeStep kVersion504Step{"ConvertSingleFileToVersion504", &TTranFileConvert::Valid504TranFormat,
                                   TBackupFolder::Version504, true, kVersion504Kinds, 0};

// Looks for the kind itself first, then once more for the fallback kind. The comparison with
// `kind` ends the recursion when the fallback is not listed either; the result is then an empty
// list.
std::span<const TFieldEdit> EditsOf(const TUpgradeStep& step, char kind) {
  for (const TKindEdits& entry : step.kinds) {
    if (entry.kind == kind) return entry.edits;
  }
  if (step.otherKinds != 0 && step.otherKinds != kind) return EditsOf(step, step.otherKinds);
  return {};
}

}  // namespace

// ---- Layout tests --------------------------------------------------------------

bool TTranFileConvert::Valid2TranFormat(const std::string& line, char mode) {
  return RunLayoutTest("Valid2TranFormat", [&] {
    std::vector<std::string> fields;
    ParseText(line, fields);
    // Every kind but the administrative one is measured as credit, matching the fallback of the
    // 2.0 step, so test and edits agree on the layout.
    return HasFieldCount(kVersion2Counts, mode == kAdministrativeKind ? kAdministrativeKind : kCreditKind,
                         fields.size());
  });
}

bool TTranFileConvert::Valid3TranFormat(const std::string& line, char kind) {
  return RunLayoutTest("Valid3TranFormat", [&] {
    std::vector<std::string> fields;
    ParseText(line, fields);
    return HasFieldCount(kVersion3Counts, kind, fields.size());
  });
}

bool TTranFileConvert::Valid31TranFormat(const std::string& line, char kind) {
  return RunLayoutTest("Valid31TranFormat", [&] {
    std::vector<std::string> fields;
    ParseText(line, fields);
    return HasFieldCount(kVersion31Counts, kind, fields.size());
  });
}

bool TTranFileConvert::Valid504TranFormat(const std::string& line, char kind) {
  return RunLayoutTest("Valid504TranFormat", [&] {
    if (kind != kEfsNetKind) return true;
    std::vector<std::string> fields;
    ParseText(line, fields);
    // The upgrade puts this "e" before the account, so a converted file is recognised on the next
    // run and not scrambled twice. An empty account reads as a null character here and counts as
    // not converted.
    return FieldAt(fields, 3)[0] == 'e';
  });
}

// ---- Upgrade steps ---------------------------------------------------------------

TUpgradeResult TTranFileConvert::ConvertSingleFileToVersion2(const std::string& path, char mode) {
  return RunUpgradeStep(kVersion2Step, path, mode);
}

// The edits assume 2.0 positions, yet the test only sees too few fields. A 1.1 file would be taken
// for a 2.0 one, so it has to go through ConvertSingleFileToVersion2 first.
TUpgradeResult TTranFileConvert::ConvertSingleFileToVersion3(const std::string& path, char kind) {
  return RunUpgradeStep(kVersion3Step, path, kind);
}

TUpgradeResult TTranFileConvert::ConvertSingleFileToVersion31(const std::string& path, char kind) {
  return RunUpgradeStep(kVersion31Step, path, kind);
}

TUpgradeResult TTranFileConvert::ConvertSingleFileToVersion504(const std::string& path, char kind) {
  return RunUpgradeStep(kVersion504Step, path, kind);
}

const std::string& TTranFileConvert::BackupFolderPath(TBackupFolder folder) const {
  switch (folder) {
    case TBackupFolder::Version11: return backup11Path_;
    case TBackupFolder::Version20: return backup20Path_;
    case TBackupFolder::Version501: return backup501Path_;
    case TBackupFolder::Version504: break;
  }
  return backup504Path_;
}

// The file is backed up whole (encrypted) before it is touched, and its new
// content is written whole and renamed over it, so at every moment either the
// old or the new file is in place.
TUpgradeResult TTranFileConvert::RunUpgradeStep(const TUpgradeStep& step, const std::string& path, char kind) {
  try {
    const std::string file = MapPath(path);
    // A missing file is not an error: nothing is logged and no backup is made.
    if (!FileExists(file)) return TUpgradeResult::Untouched;
    const std::string original = ReadWholeText(file);
    const std::vector<std::string> lines = SplitTextLines(original);
    progress_->SetPosition(TConversionBar::ProgressFile, 0);
    progress_->SetMaximum(TConversionBar::ProgressFile, static_cast<int>(lines.size()));
    progress_->ProcessMessages();
    // The first line decides for the whole file, so the lines of one file must share a layout. The
    // test for an empty file has to come first, since front() needs a line.
    if (lines.empty() || (this->*step.layoutTest)(lines.front(), kind)) return TUpgradeResult::Untouched;

    // A backup that raises ends the step here, with the history file still unchanged.
    WriteEncryptedBackup(BackupFolderPath(step.backup), file, CardCipher());

    std::string upgraded;
    std::vector<std::string> fields;
    // The new content is only gathered in memory. A line that raises, even the last one, drops all
    // of it and leaves the file as it was.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ParseText(lines[i], fields);
      if (step.trimTrailingEmpty) TrimTrailingEmpty(fields);
      ApplyEdits(step, kind, fields);
      // Each line gets its line end, the last one too, whatever the old file had.
      upgraded += JoinFields(fields) + "\r\n";
      progress_->SetPosition(TConversionBar::ProgressFile, static_cast<int>(i + 1));
      progress_->ProcessMessages();
    }
    struct stat info {};
    // The replacement is a new file, so the permission bits of the old one are read and handed on;
    // 0644 serves when they cannot be read.
    const unsigned mode = ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    WriteWholeFile(file, upgraded, mode);
    return TUpgradeResult::Upgraded;
  } catch (const std::exception& e) {
    LogError(step.name, e.what());
    return TUpgradeResult::Failed;
  }
}

// Changes the list in place, one edit after the other, so each edit sees the result of those
// before it.
void TTranFileConvert::ApplyEdits(const TUpgradeStep& step, char kind, std::vector<std::string>& fields) {
  for (const TFieldEdit& edit : EditsOf(step, kind)) {
    switch (edit.kind) {
      case TEditKind::InsertAt: {
        // A position may be the end of the list, not beyond it.
        if (edit.position > static_cast<int>(fields.size())) FieldAt(fields, edit.position);
        // kAtEnd is -1 and passes the check above because the size is cast to a signed number; it
        // must be caught here before it is added to begin().
        const auto at = edit.position == kAtEnd ? fields.end() : fields.begin() + edit.position;
        fields.insert(at, static_cast<std::size_t>(edit.count), edit.text);
        break;
      }
      case TEditKind::SetAt:
        AddField(fields, edit.position, EditValue(edit, fields));
        break;
      case TEditKind::ReplaceAt: {
        // The value is built before the field is overwritten, since an edit may read the position
        // it replaces, as the account edits do.
        std::string value = EditValue(edit, fields);
        // Called only for its range check; the result is not needed.
        FieldAt(fields, edit.position);
        fields[static_cast<std::size_t>(edit.position)] = std::move(value);
        break;
      }
    }
  }
}

std::string TTranFileConvert::EditValue(const TFieldEdit& edit, const std::vector<std::string>& fields) {
  switch (edit.value) {
    case TEditValue::Text: return edit.text;
    case TEditValue::MerchantId: return merchantId_;
    case TEditValue::BankId: return bankId_;
    case TEditValue::RenamedOverrideOf: {
      const std::string& type = FieldAt(fields, edit.from);
      // Only the exact text is renamed; other type names pass through unchanged.
      return type == "CC Override" ? "CC Purchase Override" : type;
    }
    case TEditValue::CopyOf: return FieldAt(fields, edit.from);
    case TEditValue::MaskOf: return MaskAccount(FieldAt(fields, edit.from));
    case TEditValue::CardNameOf: return CardTypeName(FieldAt(fields, edit.from));
    // Blanks around the number are cut off first, or they would be scrambled as part of it.
    case TEditValue::RecordScrambleOf: return TQVEncrypt::ScrambleRecordHex(Trim(FieldAt(fields, edit.from)));
    case TEditValue::FirstToRecordScrambleOf:
      // The first scrambling has to be undone before the record scrambling is applied, or the
      // result would be scrambled twice.
      return TQVEncrypt::ScrambleRecordHex(TQVEncrypt::UnscrambleHex(Trim(FieldAt(fields, edit.from))));
    case TEditValue::EfsNetAccountOf:
      return "e" + TQVEncrypt::ScrambleRecordHex(Trim(FieldAt(fields, edit.from)));
    case TEditValue::LocalDateOf: return GetLocalDate(FieldAt(fields, edit.from), FieldAt(fields, edit.from2));
    case TEditValue::LocalTimeOf: return GetLocalTime(FieldAt(fields, edit.from), FieldAt(fields, edit.from2));
  }
  return {};
}

}  // namespace quorlen

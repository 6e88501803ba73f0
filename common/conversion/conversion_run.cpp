// The conversion run: the file lists of the five kinds, each file through its
// kind's chain of steps, the finishing work and the error log.
#include <exception>
#include <span>

#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "platform/clock.h"
#include "platform/logged_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using TStep = TUpgradeResult (TTranFileConvert::*)(const std::string&, char);

// One kind of history file: its letter (also the first step's mode), its
// list, its mask in the history folder, the fixed file of an earlier version
// and the upgrade steps before the import, oldest first.
struct TKindRun {
  char kind;
  std::vector<std::string> TTranFileConvert::*list;
  const char* mask;
  const char* fixedFile;
  std::span<const TStep> steps;
};

constexpr TStep kFirstProcessorSteps[] = {&TTranFileConvert::ConvertSingleFileToVersion2,
                                  &TTranFileConvert::ConvertSingleFileToVersion3,
                                  &TTranFileConvert::ConvertSingleFileToVersion31};
constexpr TStep kDebitSteps[] = {&TTranFileConvert::ConvertSingleFileToVersion3,
                                 &TTranFileConvert::ConvertSingleFileToVersion31};
constexpr TStep kEfsNetSteps[] = {&TTranFileConvert::ConvertSingleFileToVersion504};

// In the order of the run.
constexpr TKindRun kKinds[] = {
    {kCreditKind, &TTranFileConvert::CreditFiles, "\\TRN_*.dat", "C:\\TWL\\CC_CHFile.dat", kFirstProcessorSteps},
    {kAdministrativeKind, &TTranFileConvert::AdministrativeFiles, "\\ADM_*.dat", "C:\\TWL\\ADM_BALFile.dat",
     kFirstProcessorSteps},
    {kDebitKind, &TTranFileConvert::DebitFiles, "\\DBT_*.dat", "C:\\TWL\\DC_TRANSFile.dat", kDebitSteps},
    {kEfsNetKind, &TTranFileConvert::EfsNetFiles, "\\EFSNET_*.dat", "C:\\TWL\\EFSNet_Tran.dat", kEfsNetSteps},
    {kGiftCardKind, &TTranFileConvert::GiftCardFiles, "\\GIF_*.dat", "C:\\FZ\\SV_LOY_TRAN.dat", {}},
};

const TKindRun& KindRun(char kind) {
  for (const TKindRun& run : kKinds) {
    if (run.kind == kind) return run;
  }
  return kKinds[0];
}

std::string FileName(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

void TTranFileConvert::FillFileList(char kind, std::vector<std::string>& files) {
  const TKindRun& run = KindRun(kind);
  files.clear();
  FindFilesInFolder(historyPath_ + run.mask, files);
  files.push_back(MapPath(run.fixedFile));
}

void TTranFileConvert::GetTRNFileList(std::vector<std::string>& files) { FillFileList(kCreditKind, files); }
void TTranFileConvert::GetADMFileList(std::vector<std::string>& files) { FillFileList(kAdministrativeKind, files); }
void TTranFileConvert::GetDBTFileList(std::vector<std::string>& files) { FillFileList(kDebitKind, files); }
void TTranFileConvert::GetEFSNETFileList(std::vector<std::string>& files) { FillFileList(kEfsNetKind, files); }
void TTranFileConvert::GetGIFFileList(std::vector<std::string>& files) { FillFileList(kGiftCardKind, files); }

void TTranFileConvert::FillFileLists() {
  for (const TKindRun& run : kKinds) FillFileList(run.kind, this->*run.list);
}

std::size_t TTranFileConvert::FileCount() const {
  std::size_t count = 0;
  for (const TKindRun& run : kKinds) count += (this->*run.list).size();
  return count;
}

// A step that failed part way leaves the file in its previous layout: the
// later steps would read it as their own input layout and the import would
// store broken rows and delete the file, so the file waits for a later run.
void TTranFileConvert::ConvertFile(char kind, const std::string& path) {
  for (const TStep step : KindRun(kind).steps) {
    if ((this->*step)(path, kind) == TUpgradeResult::Failed) return;
  }
  ConvertSingleFileToVersion60(path, kind);
}

std::string ConversionKeyProblem() {
  try {
    const TQVEncrypt cardKey;
    return {};
  } catch (const EKeyUnavailable& e) {
    return e.what();
  }
}

bool TTranFileConvert::ConvertAllFiles() {
  const std::string keyProblem = ConversionKeyProblem();
  if (!keyProblem.empty()) {
    LogError("ConvertAllFiles", keyProblem + "  " + kNothingConverted);
    SaveErrorLog(Errors);
    return false;
  }
  try {
    for (const TConversionBar bar : {TConversionBar::ProgressFileList, TConversionBar::ProgressFile,
                                     TConversionBar::ProgressFileEncrypt, TConversionBar::ProgressQVID}) {
      progress_->SetPosition(bar, 0);
    }
    const std::string total = std::to_string(FileCount());
    progress_->SetMaximum(TConversionBar::ProgressFileList, static_cast<int>(FileCount()));
    int handled = 0;
    for (const TKindRun& run : kKinds) {
      for (const std::string& path : this->*run.list) {
        progress_->SetText(TConversionLabel::lblFile,
                           "(" + std::to_string(handled + 1) + "/" + total + ")  " + FileName(path));
        progress_->ProcessMessages();
        ConvertFile(run.kind, path);
        progress_->SetPosition(TConversionBar::ProgressFileList, ++handled);
        progress_->ProcessMessages();
      }
    }
    progress_->SetText(TConversionLabel::lblFile, "");
    progress_->ProcessMessages();
    {
      TQVDatabase database;
      database.VerifyAndUpgrade();
      database.Close();
    }
    FixTranType999();
  } catch (const std::exception& e) {
    LogError("ConvertAllFiles", e.what());
  }
  UpdateQVIDValues();
  EncryptBackupFiles();
  if (Errors.empty()) return true;
  SaveErrorLog(Errors);
  return false;
}

std::string TTranFileConvert::ErrorLogPath() { return JoinPath(InstallDir(), "ConversionErrors.log"); }

// The log quotes history lines and statements that hold card numbers, and a
// history of refused rows has no end of its own: its lines are masked, the
// log stops at its bound and is readable by the root's group only; the date
// line always ends it.
void TTranFileConvert::SaveErrorLog(const std::vector<std::string>& errors) {
  const TLogSinkRule& sink = LogSinkRule(TLogSink::ConversionErrors);
  const std::string text = LoggedFileText(sink.sink, errors) + "\r\n---  " +
                           FormatDateTime("mm-dd-yyyy", LocalNow()) + "  ---\r\n";
  WriteWholeFile(ErrorLogPath(), text, sink.fileMode);
}

}  // namespace quorlen

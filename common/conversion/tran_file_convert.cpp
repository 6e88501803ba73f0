/*
 * Sets up a conversion run and supplies the helpers that its later steps share: the search for
 * history files, work on the fields of a line, and the error list. The constructor fixes the
 * folder paths and clears leftovers of interrupted writes before any file is listed. A line is
 * split into fields, edited by position and joined again. Exceptions caught in these helpers go
 * through LogError into Errors, so one bad line or folder does not end the run.
 */
#include "common/conversion/tran_file_convert.h"

#include <dirent.h>
#include <sys/stat.h>

#include <exception>

#include "common/base/qv_exception.h"
#include "common/conversion/whole_file.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/report_utility.h"
#include "common/system/system_helpers.h"
#include "platform/ascii_text.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Backups hold card numbers in clear (the oldest layouts store them so): the
// copies are for their writer only. Their folders are the root's like every
// other, so whichever member converts next can still write there.
constexpr unsigned kBackupFolderMode = kRootFolderMode;

// "*" any run of characters, "?" one character; letters without regard to case.
bool MatchesMask(const std::string& name, const std::string& mask) {
  // Both texts are folded to upper case first, which is what makes the comparison ignore case. The
  // scan keeps only the latest "*" and lets it take one more character after each mismatch. With
  // "A.DAT.DAT" and "*.DAT" the mask is used up at the first ".DAT" while name is left, so the
  // star grows until the second ".DAT" ends both.
  const std::string n = UpperCase(name);
  const std::string m = UpperCase(mask);
  std::size_t i = 0, j = 0, star = std::string::npos, resume = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == '?' || m[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == '*') {
      star = j++;
      resume = i;
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  // The name is used up here, so what is left of the mask may only be stars, which match nothing
  // at all.
  return j == m.size();
}

}  // namespace

TTranFileConvert::TTranFileConvert(IConversionProgress* progress)
    : progress_(progress != nullptr ? progress : &silent_) {
  const std::string install = InstallDir();
  historyPath_ = MapPath(install + HistoryFolderName);
  ForceDirectories(historyPath_);
  backupPath_ = MapPath(install + BackupFolderName);
  // ForceDirectories is followed by a chmod so that a folder that existed before, or one narrowed
  // by the umask, gets the same bits.
  ForceDirectories(backupPath_, kBackupFolderMode);
  ::chmod(backupPath_.c_str(), kBackupFolderMode);
  backup11Path_ = MapPath(install + Backup11FolderName);
  backup20Path_ = MapPath(install + Backup20FolderName);
  backup501Path_ = MapPath(install + Backup501FolderName);
  backup504Path_ = MapPath(install + Backup504FolderName);
  backup60Path_ = MapPath(install + Backup60FolderName);
  // The versioned backup folders are only named above, not created; a missing one is skipped by
  // RemoveInterruptedRewrites, and WriteEncryptedBackup makes its folder when it needs it.
  for (const std::string* folder : {&historyPath_, &backup11Path_, &backup20Path_, &backup501Path_,
                                    &backup504Path_, &backup60Path_}) {
    RemoveInterruptedRewrites(*folder);
  }
  const TVSKKDRini settings;
  merchantId_ = settings.GetMerchantID(0);
  bankId_ = settings.GetBankID(0);
}

void TTranFileConvert::LogError(const std::string& operation, const std::string& message) {
  Errors.push_back(operation + ":  " + message);
}

// Matches are appended, so earlier entries of the list stay, as do those found before a failure.
void TTranFileConvert::FindFilesInFolder(const std::string& pathWithMask, std::vector<std::string>& files) {
  try {
    // Either kind of slash ends the folder part: "/q/History/TRN*.dat" gives folder "/q/History"
    // and mask "TRN*.dat". Without a slash the current folder is searched.
    const auto separator = pathWithMask.find_last_of("\\/");
    const std::string folder =
        MapPath(separator == std::string::npos ? std::string(".") : pathWithMask.substr(0, separator));
    const std::string mask = separator == std::string::npos ? pathWithMask : pathWithMask.substr(separator + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.' || !MatchesMask(name, mask)) continue;
      const std::string path = JoinPath(folder, name);
      struct stat info {};
      // Only regular files: a link would have the run import and then delete
      // a file outside the history folders.
      if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(path);
    }
    ::closedir(dir);
  } catch (const std::exception& e) {
    LogError("FindFilesInFolder", e.what());
  }
}

void TTranFileConvert::ParseText(const std::string& line, std::vector<std::string>& fields) {
  try {
    TReportUtility::SplitDelimited(line, ',', fields);
  } catch (const std::exception& e) {
    LogError("ParseText", e.what());
  }
}

// Only the tail is cut, so the remaining fields keep their positions: "a", " ", "b", "" becomes
// "a", " ", "b". A list of blanks ends up empty.
void TTranFileConvert::TrimTrailingEmpty(std::vector<std::string>& fields) {
  while (!fields.empty() && Trim(fields.back()).empty()) fields.pop_back();
}

bool TTranFileConvert::AddField(std::vector<std::string>& fields, int position, const std::string& value) {
  try {
    // Tested before the cast, which would turn -1 into a huge index.
    if (position < 0) throw EQuorlenError("List index out of bounds (" + std::to_string(position) + ")");
    const auto at = static_cast<std::size_t>(position);
    if (at < fields.size()) {
      fields[at] = value;
    } else {
      // Padding stops just short of the position so that the value lands on it: with two fields
      // and position 4, items 2 and 3 become blanks and the value is item 4.
      fields.resize(at, " ");
      fields.push_back(value);
    }
  } catch (const std::exception& e) {
    LogError("AddField", e.what());
  }
  // Also reached after a logged failure, so Errors is the place where one shows.
  return true;
}

std::string TTranFileConvert::JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += " , ";
    line += fields[i];
  }
  return line;
}

// `name` becomes the operation in the log line. A line that cannot be judged counts as already
// having the layout.
bool TTranFileConvert::RunLayoutTest(const char* name, const std::function<bool()>& test) {
  try {
    return test();
  } catch (const std::exception& e) {
    LogError(name, e.what());
    return true;
  }
}

}  // namespace quorlen

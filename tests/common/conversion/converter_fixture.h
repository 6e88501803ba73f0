#pragma once
// A system root with an installation folder, the first merchant's ids in the
// main settings file and Eastern time as the local zone, for the tests of the
// history converter's core.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/crypto/qv_encrypt.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

inline constexpr const char* kMerchantId = "700100200";
inline constexpr const char* kBankId = "213500";

// Every call of the progress interface, in order, as a text.
class TRecordedProgress final : public IConversionProgress {
 public:
  void SetPosition(TConversionBar bar, int position) override {
    Calls.push_back("position " + std::to_string(static_cast<int>(bar)) + " " + std::to_string(position));
  }
  void SetMaximum(TConversionBar bar, int maximum) override {
    Calls.push_back("maximum " + std::to_string(static_cast<int>(bar)) + " " + std::to_string(maximum));
  }
  void SetText(TConversionLabel label, const std::string& text) override {
    Calls.push_back("text " + std::to_string(static_cast<int>(label)) + " " + text);
  }
  void SetBusy(bool busy) override { Calls.push_back(busy ? "busy" : "idle"); }
  void ProcessMessages() override { Calls.push_back("messages"); }
  std::vector<std::string> Calls;
};

class ConverterTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    root_.Write("TWL/DezOri.INI", std::string("[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=") + kMerchantId +
                                      "\r\nBANKID1=" + kBankId + "\r\n");
  }

  // A file of the history folder.
  std::string History(const std::string& name) const { return root_.File("Quorlen/History/" + name); }
  std::string Backup(const std::string& folder, const std::string& name) const {
    return root_.File("Quorlen/Backup/" + folder + "/" + name);
  }
  // What the encrypted backup of the history file `name` in `folder` holds,
  // read under the card-data key; "" when there is none.
  std::string BackupText(const std::string& folder, const std::string& name) const {
    const std::string plain = root_.File("backup-read.tmp");
    if (!TQVEncrypt().DecryptFile(Backup(folder, EncryptedName(name)), plain, false)) return "";
    const std::string text = root_.Read("backup-read.tmp");
    ::unlink(plain.c_str());
    return text;
  }
  void WriteHistory(const std::string& name, const std::string& text) const {
    root_.Write("Quorlen/History/" + name, text);
  }
  std::string ReadHistory(const std::string& name) const { return root_.Read("Quorlen/History/" + name); }
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
  }

  ScopedTimeZone eastern_{"EST5EDT,M3.2.0,M11.1.0"};
};

}  // namespace quorlen::testing

#pragma once
// The server's view of "FZCOM.INI", the settings file of the gift-card
// processor's link: connection types, the merchant's ids and the log-in values
// of the processor's HTTPS query interface, modem and phone settings, the
// interface's address and the log switch. "C:\FZ\FZCOM.INI" when this
// machine's local-modem option is on, else the copy in the transaction folder.
//
// The web password and session id are kept encrypted under the card-data key
// in the file and in the clear only in memory.
#include <memory>
#include <string>
#include <vector>

#include "common/settings/settings_fields.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"

namespace quorlen {

// What a load gives, the two secrets as the file holds them. Objects loaded
// from the same parsed file share it (settings_snapshots.h).
struct TGiftIniValues {
  std::string CommTypePrimary;
  std::string CommTypeSecondary;
  std::string ClientID;
  std::string StoreNumber;
  std::string WebClientID;
  std::string WebUserName;
  std::string WebPassword;
  std::string WebSessionID;
  std::string Line;
  std::string PrimaryModemSpeed;
  std::string DialAttempts;
  std::string CCAuthPrimary;
  std::string CCAuthSecondary;
  std::string PrimaryIPURL;
  std::string Log;
};

class TGiftIni : public TGiftIniValues {
 public:
  TGiftIni();

  // Chooses the file and re-reads it; a file that cannot be read gives the defaults.
  void Load();
  // Writes the members when the local-modem option is on, and the file in every
  // case. Raises EQuorlenError when the file cannot be written.
  void Save();

  // Whether a save writes the members (the local-modem option is on).
  bool MayWrite() const;

  // The file chosen by the last load, as the system names it.
  const std::string& FileName() const { return fileName_; }

 private:
  static const std::vector<SettingsField<TGiftIniValues>>& Fields();

  std::unique_ptr<TMemIniFile> ini_;
  std::unique_ptr<TVSKKDRini> merchantSettings_;
  std::string fileName_;
};

}  // namespace quorlen

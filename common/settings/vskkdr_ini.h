#pragma once
// The merchant and processor settings that the server, the terminal and the
// tools share. Two files are read into one object:
//  - the main file "DezOri.INI" (merchants, the first processor's connection,
//    the first COM server's details, settlement times, the six users and the
//    two processor selectors): "C:\TWL\DezOri.INI" in the processing server
//    and on a machine whose local-modem option is on, otherwise the copy the
//    server keeps in its transaction folder;
//  - the local file "Quorlen.ini" of the installation folder (receipts, the
//    server's folder, multi-user mode, the terminal's options, colours, reports).
//
// Only an object that reads "C:\TWL\DezOri.INI" with the local-modem option on
// writes the main file; a folder's copy is never written. Nothing is saved on
// destruction.
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/settings_fields.h"
#include "platform/ini_file.h"

namespace quorlen {

// CreditCardProcessor and GiftCardProcessor when Concord EFSNet is chosen.
inline constexpr unsigned char kEFSNetProcessor = 1;
// CheckVerificationType of electronic checks.
inline constexpr int kElectronicCheckType = 10;

// What a load of the two files gives. Objects loaded from the same parsed
// files share it (settings_snapshots.h), the merchant list without a copy.
struct TVSKKDRiniValues {
  static constexpr int kUserCount = 6;

  int MerchantCount = 0;
  std::string LocalFileName;  // path of the local file on this machine
  // The main file chosen by the last load, as the system names it
  // ("C:\TWL\DezOri.INI" or "<folder>\DezOri.INI"); MapPath gives the file.
  std::string MainFileName;

  std::string MerchantType;
  std::string CommerceType;
  std::string CommTypePrimary;
  std::string CommTypeSecondary;
  std::string IPAddress;
  std::string IPPort;
  std::string IPType;
  std::string IPSSLAddressPrimary;
  std::string IPSSLAddressSecondary;
  std::string Line;
  std::string DialAttempts;
  int HoldLineTime = 0;
  std::string PrimaryModemSpeed;
  std::string CCAuthPrimary;
  std::string CCAuthSecondary;
  std::string ApplicationID;
  std::string SysInfo;
  std::string Log;
  std::string ReqFileLog;
  int TransactionTimeout = 0;
  bool OfflineProcessing = false;
  // The protected user records of "USER1" to "USER6" ("Manager", "User 1" to
  // "User 5"), kept as the stored security strings.
  std::array<std::string, kUserCount> Users{};
  // "USERSECURITY=0" of the same section: an administrator's way back in when
  // no one can log in any more; it turns user security off until the users
  // are stored again, whatever their own strings say.
  bool UserSecurityOff = false;
  std::string ReceiptPrinter;
  int NumberReceipts = 0;
  std::string StoreName;
  std::string Address1;
  std::string Address2;
  std::string City;
  std::string State;
  std::string Zip;
  std::string Policy1;
  std::string Policy2;
  std::string Policy3;
  int NumberFeedLines = 0;
  bool LineFeedAfterLine = false;
  bool PageFeedAtEnd = false;
  bool WindowsRcptPrinting = false;
  std::string TransactionDir;
  bool UseLocalModem = false;
  bool UseCheckVerification = false;
  int CheckVerificationType = 0;  // kElectronicCheckType: electronic checks
  std::string CheckMID;
  bool RequireZip = false;
  bool RequireAddress = false;
  bool RequireCVV2 = false;
  bool RequireReceiptNo = false;
  bool RequireClerkID = false;
  bool HostInitSettlement = false;
  std::chrono::seconds TranFileBackupTime{0};
  bool AutoReview = false;
  std::chrono::seconds ReviewTime{0};
  int CreditCardDelay = 0;
  bool UseDebit = false;
  int DebitPINPadType = 0;
  std::string CCStartColor;
  std::string CCEndColor;
  std::string GFStartColor;
  std::string GFEndColor;
  bool Report40ColumnFormat = false;
  bool GiftAutoBatchClose = false;
  std::chrono::seconds GiftBatchCloseTime{0};
  bool GiftRequireClerkID = false;
  bool GiftRequireReceiptNo = false;
  bool ShutdownServerWithClient = false;
  // 0 the first processor through KdrCom, kEFSNetProcessor Concord EFSNet.
  unsigned char CreditCardProcessor = 0;
  // 0 the gift-card processor Fennick, kEFSNetProcessor Concord EFSNet.
  unsigned char GiftCardProcessor = 0;

 protected:
  struct MerchantSlot {
    std::string TransactionFolder;
    std::string MerchantID;
    std::string BankID;
    std::string MarketType;
  };
  // The slots filled so far, of at most 1000; those beyond hold nothing.
  // Shared with other objects and changed only through MutableSlots.
  std::shared_ptr<std::vector<MerchantSlot>> slots_;
};

class TVSKKDRini : public TVSKKDRiniValues {
 public:
  static constexpr int kMaxMerchants = 1000;

  // `convertOldMerchantKeys`: a load turns the single-merchant keys of older
  // main files into the numbered list (only the server at start-up and the
  // history converter ask for it).
  explicit TVSKKDRini(bool convertOldMerchantKeys = false);

  // Chooses the main file and re-reads both files. Files that cannot be read
  // give the defaults.
  void Load();
  // Writes the local file, and the main file when this object may. Raises
  // EQuorlenError when a file cannot be written.
  void Save();

  // Merchant list; the file changes only at Save. False, with nothing changed,
  // for a full list or an index outside it.
  bool AddMerchant(const std::string& merchantId, const std::string& bankId,
                   const std::string& transactionFolder, const std::string& marketType);
  bool ModifyMerchant(int i, const std::string& merchantId, const std::string& bankId,
                      const std::string& transactionFolder, const std::string& marketType);
  bool DeleteMerchant(int i);
  // Texts of slot i (0-based); empty outside the slots.
  std::string GetTransactionFolder(int i) const;
  std::string GetMerchantID(int i) const;
  std::string GetBankID(int i) const;
  std::string GetMarketType(int i) const;

  // A text in double quotes loses its first and last character, unless nothing
  // would be left.
  static std::string StripQuotes(const std::string& text);
  static std::string AddQuotes(const std::string& text);

  bool ConvertOldMerchantKeys = false;

 private:
  static const std::vector<SettingsField<TVSKKDRiniValues>>& MainFields();
  static const std::vector<SettingsField<TVSKKDRiniValues>>& LocalFields();
  void ChooseMainFile();
  void ConvertOldKeys();
  void LoadMain();
  void LoadLocal();
  // Takes the slots of a load; slots beyond its count that this object held
  // keep their values, as they would in a list of fixed size.
  void AdoptSlots(const std::shared_ptr<std::vector<MerchantSlot>>& loaded);
  void SaveMain();
  bool ValidSlot(int i) const;
  // The slot, or an empty one for a slot never filled.
  const MerchantSlot& Slot(int i) const;

  // The slots, changed in place only when no one else holds them.
  std::vector<MerchantSlot>& MutableSlots();

  std::unique_ptr<TMemIniFile> mainIni_;
  std::unique_ptr<TMemIniFile> localIni_;
};

// Whether the first processor's link takes back a sale whose outcome is left
// unknown (its time-out reversal): only over IP/SSL.
bool ReversesTimedOutSales(const TVSKKDRiniValues& values);

}  // namespace quorlen

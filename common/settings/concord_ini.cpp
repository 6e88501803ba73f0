#include "common/settings/concord_ini.h"

#include <algorithm>

#include "common/base/qv_constants.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/settings_snapshots.h"
#include "common/system/system_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using Field = SettingsField<TConcordINIValues>;
using T = TConcordINIValues;

constexpr const char* kSetupSection = "SETUP";
constexpr const char* kStoresSection = "STORES";
constexpr const char* kReferenceKey = "SYSTEMREFERENCENUMBER";

// The file of the running program: the installation folder's in the server and
// wherever the modem is; elsewhere the copy the server put in its folder.
std::string ChooseFile() {
  const std::string installed = InstallDir() + "\\" + ConcordIniName;
  if (IsServerProgram()) return installed;
  const TVSKKDRini merchantSettings(false);
  if (merchantSettings.UseLocalModem) return installed;
  return SettingsFileInFolder(merchantSettings.TransactionDir, ConcordIniName);
}

TSettingsSnapshots<TConcordINIValues>& Snapshots() {
  static TSettingsSnapshots<TConcordINIValues> snapshots;
  return snapshots;
}

}  // namespace

const char* const TConcordINI::DefaultServerLocation =
    "https://efsnet.concord.example/efsnet.asmx?WSDL";

const std::vector<Field>& TConcordINI::Fields() {
  static const std::vector<Field> fields = {
      {kSetupSection, "SERVERLOCATION", &T::ServerLocation, DefaultServerLocation},
      // Set only by editing the file.
      {kSetupSection, "LOCALTRANSACTIONFILE", &T::LocalTransactionFile, "1", 0},
      {kSetupSection, "USESYSTEMGENERATEDREFERENCENUMBERS", &T::UseSystemGeneratedReferenceNumbers,
       "0"},
      // Saved only when this object changed it (see Save).
      {kSetupSection, kReferenceKey, &T::SystemReferenceNumber, "1", 0},
  };
  return fields;
}

TConcordINI::TConcordINI() { Load(); }

void TConcordINI::Load() {
  fileName_ = ChooseFile();
  ini_ = std::make_unique<TMemIniFile>(MapPath(fileName_));
  const TSettingsSources sources{{ini_->FileName()}, {ini_->Shared()}};
  const std::shared_ptr<std::vector<StoreSlot>> held = slots_;
  if (const auto kept = Snapshots().Find(sources)) {
    static_cast<TConcordINIValues&>(*this) = *kept;
  } else {
    LoadValues();
    Snapshots().Keep(sources, std::make_shared<const TConcordINIValues>(*this));
  }
  loadedSystemReferenceNumber_ = SystemReferenceNumber;
  // Slots beyond the count that this object held keep their values, as they
  // would in a list of fixed size.
  if (held != nullptr && held != slots_) {
    auto merged = std::make_shared<std::vector<StoreSlot>>(*held);
    std::copy(slots_->begin(), slots_->begin() + StoreCount, merged->begin());
    slots_ = std::move(merged);
  }
}

std::vector<TConcordINI::StoreSlot>& TConcordINI::MutableSlots() {
  // A count of 1 cannot grow meanwhile: no one else can reach it.
  if (slots_.use_count() != 1) slots_ = std::make_shared<std::vector<StoreSlot>>(*slots_);
  return *slots_;
}

void TConcordINI::LoadValues() {
  ApplicationID = std::string("Quorlen v") + VersionFull;
  ReadSettingsFields(*ini_, Fields(), *this);
  // The object holds 1000 stores; a count outside 0..1000 reads as the nearest.
  StoreCount = std::clamp(ReadSettingInt(*ini_, kStoresSection, "STORECOUNT", 0), 0, kMaxStores);
  slots_ = std::make_shared<std::vector<StoreSlot>>(kMaxStores);
  for (int i = 0; i < StoreCount; ++i) {
    const std::string number = std::to_string(i + 1);
    StoreSlot& slot = (*slots_)[i];
    slot.TransactionFolder = ini_->ReadString(kStoresSection, "TRANSACTIONFOLDER" + number, "");
    slot.StoreID = TQVEncrypt::UnscrambleHex(ini_->ReadString(kStoresSection, "STOREID" + number, ""));
    slot.StoreKey =
        TQVEncrypt::UnscrambleHex(ini_->ReadString(kStoresSection, "STOREKEY" + number, ""));
  }
}

void TConcordINI::Save() {
  WriteSettingsFields(*ini_, Fields(), *this);
  // A reference number is never handed out twice: unless this object set
  // another one, the file keeps the number that is there now, which the
  // server may have advanced since this object loaded.
  if (SystemReferenceNumber != loadedSystemReferenceNumber_) {
    ini_->WriteInteger(kSetupSection, kReferenceKey, SystemReferenceNumber);
  } else {
    ini_->WriteDefault(kSetupSection, kReferenceKey, std::to_string(SystemReferenceNumber));
  }

  DeleteNumberedKeys(*ini_, kStoresSection, {"TRANSACTIONFOLDER", "STOREID", "STOREKEY"},
                     kMaxStores);
  ini_->WriteInteger(kStoresSection, "STORECOUNT", StoreCount);
  for (int i = 0; i < StoreCount && i < kMaxStores; ++i) {
    const std::string number = std::to_string(i + 1);
    const StoreSlot& slot = (*slots_)[i];
    ini_->WriteString(kStoresSection, "TRANSACTIONFOLDER" + number, slot.TransactionFolder);
    ini_->WriteString(kStoresSection, "STOREID" + number, TQVEncrypt::ScrambleHex(slot.StoreID));
    ini_->WriteString(kStoresSection, "STOREKEY" + number, TQVEncrypt::ScrambleHex(slot.StoreKey));
  }
  UpdateSettingsFile(*ini_);
  loadedSystemReferenceNumber_ = SystemReferenceNumber;
}

bool TConcordINI::ValidSlot(int i) const { return i >= 0 && i < StoreCount && i < kMaxStores; }

std::string TConcordINI::GetTransactionFolder(int i) const {
  return i >= 0 && i < kMaxStores ? (*slots_)[i].TransactionFolder : std::string();
}

std::string TConcordINI::GetStoreID(int i) const {
  return i >= 0 && i < kMaxStores ? (*slots_)[i].StoreID : std::string();
}

std::string TConcordINI::GetStoreKey(int i) const {
  return i >= 0 && i < kMaxStores ? (*slots_)[i].StoreKey : std::string();
}

bool TConcordINI::AddStore(const std::string& storeId, const std::string& storeKey,
                           const std::string& folder) {
  if (StoreCount >= kMaxStores) return false;
  if (StoreCount < 0) StoreCount = 0;
  MutableSlots()[StoreCount] = StoreSlot{folder, storeId, storeKey};
  ++StoreCount;
  return true;
}

bool TConcordINI::ModifyStore(int i, const std::string& storeId, const std::string& storeKey,
                              const std::string& folder) {
  if (!ValidSlot(i)) return false;
  MutableSlots()[i] = StoreSlot{folder, storeId, storeKey};
  return true;
}

bool TConcordINI::DeleteStore(int i) {
  if (!ValidSlot(i)) return false;
  std::vector<StoreSlot>& slots = MutableSlots();
  for (int k = i; k < kMaxStores - 1; ++k) slots[k] = slots[k + 1];
  --StoreCount;
  return true;
}

}  // namespace quorlen

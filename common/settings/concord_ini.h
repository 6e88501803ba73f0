#pragma once
// "Concord.ini", the settings of the EFSNet web-service link: where the web
// service is, whether EFSNet transactions are also recorded locally, the
// reference-number options and up to 1000 stores (transaction folder, store id
// and store key). Store ids and keys are scrambled in the file and plain only
// in memory. The server's file lies in the installation folder; other programs
// read the copy in their transaction folder unless their local-modem option is on.
#include <memory>
#include <string>
#include <vector>

#include "common/settings/settings_fields.h"
#include "platform/ini_file.h"

namespace quorlen {

// What a load gives. Objects loaded from the same parsed file share it
// (settings_snapshots.h), the store list without a copy.
struct TConcordINIValues {
  static constexpr int kMaxStores = 1000;

  int StoreCount = 0;
  std::string ApplicationID;
  std::string ServerLocation;
  bool LocalTransactionFile = false;
  bool UseSystemGeneratedReferenceNumbers = false;
  int SystemReferenceNumber = 0;

 protected:
  struct StoreSlot {
    std::string TransactionFolder;
    std::string StoreID;
    std::string StoreKey;
  };
  // All 1000 slots, shared with other objects and changed only through
  // MutableSlots; slots beyond the count hold no store.
  std::shared_ptr<std::vector<StoreSlot>> slots_;
};

class TConcordINI : public TConcordINIValues {
 public:

  TConcordINI();

  // Chooses the file and re-reads it; a file that cannot be read gives the defaults.
  void Load();
  // Raises EQuorlenError when the file cannot be written.
  void Save();

  // Texts of slot i (0-based); empty outside the slots.
  std::string GetTransactionFolder(int i) const;
  std::string GetStoreID(int i) const;
  std::string GetStoreKey(int i) const;

  // The store list; the file changes only at Save. False, with nothing
  // changed, for a full list or an index outside it.
  bool AddStore(const std::string& storeId, const std::string& storeKey, const std::string& folder);
  bool ModifyStore(int i, const std::string& storeId, const std::string& storeKey,
                   const std::string& folder);
  bool DeleteStore(int i);

  // The file chosen by the last load, as the system names it.
  const std::string& FileName() const { return fileName_; }

  // The built-in location of the web service's description document.
  static const char* const DefaultServerLocation;

 private:
  static const std::vector<SettingsField<TConcordINIValues>>& Fields();
  // Reads the file's members and its store list.
  void LoadValues();
  bool ValidSlot(int i) const;
  // The slots, changed in place only when no one else holds them.
  std::vector<StoreSlot>& MutableSlots();

  std::unique_ptr<TMemIniFile> ini_;
  std::string fileName_;
  int loadedSystemReferenceNumber_ = 0;
};

}  // namespace quorlen

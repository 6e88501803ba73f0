/*
 * Puts one set of list rules on top of two different settings objects. Two adapters translate
 * TAccountEntry to and from the merchant and store calls, and TAccountListSetup works on either
 * through TAccountModel. An addition or change runs from the editor through the folder and id
 * checks into the model, and a refusal at any step leaves the model untouched. Grids are rebuilt
 * from the model on request, so they have to be fetched again after a change.
 */
#include "server/setup/setup_account_lists.h"

#include "common/settings/concord_ini.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ascii_text.h"
#include "platform/prompt.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// "*1" marks the default entry, the others show their row number.
std::string RowNumber(const TAccountEntry&, int index) {
  // Index 0 gives "*1" and index 1 gives "2".
  return index == 0 ? std::string("*1") : std::to_string(index + 1);
}
std::string Id(const TAccountEntry& entry, int) { return entry.id; }
std::string Key(const TAccountEntry& entry, int) { return entry.key; }
std::string Folder(const TAccountEntry& entry, int) { return entry.folder; }
std::string MarketType(const TAccountEntry& entry, int) { return MarketTypeName(entry.marketType); }
// A store key is a secret: the grid shows that there is one, never the key
// nor its length.
std::string MaskedKey(const TAccountEntry& entry, int) { return entry.key.empty() ? std::string() : "********"; }

// Adapter over the first processor's settings. It keeps a reference and no copy of the entries, so
// the settings object must outlive it and changes show there at once.
class TMerchantAccounts : public TAccountModel {
 public:
  explicit TMerchantAccounts(TVSKKDRini& settings) : settings_(settings) {}
  int Count() const override { return settings_.MerchantCount; }
  TAccountEntry Entry(int i) const override {
    // The market type is what the grid shows of it, so an unknown code is "R".
    return {settings_.GetMerchantID(i), settings_.GetBankID(i), ShownPath(settings_.GetTransactionFolder(i)),
            MarketTypeCode(MarketTypeName(settings_.GetMarketType(i)))};
  }
  bool Add(const TAccountEntry& e) override { return settings_.AddMerchant(e.id, e.key, e.folder, e.marketType); }
  bool Modify(int i, const TAccountEntry& e) override {
    return settings_.ModifyMerchant(i, e.id, e.key, e.folder, e.marketType);
  }
  bool Delete(int i) override { return settings_.DeleteMerchant(i); }
  // A row's cells follow this order. The cell functions are plain function pointers, so they can
  // use nothing but the entry and its index.
  const std::vector<TColumn>& Columns() const override {
    static const std::vector<TColumn> columns = {{"   ", RowNumber},
                                                 {"Merchant ID", Id},
                                                 {"Bank ID", Key},
                                                 {"Market Type", MarketType},
                                                 {"Transaction Folder", Folder}};
    return columns;
  }
  const char* IdQuestion() const override { return "The Merchant ID "; }

 private:
  TVSKKDRini& settings_;
};

// The same adapter for the EFSNet stores, with the same lifetime rule for the settings reference.
class TStoreAccounts : public TAccountModel {
 public:
  explicit TStoreAccounts(TConcordINI& settings) : settings_(settings) {}
  int Count() const override { return settings_.StoreCount; }
  TAccountEntry Entry(int i) const override {
    // This is the real key, not the mask: Modify hands the entry to the editor and writes it back
    // whole, so a masked key here would be stored as the key. The market type stays empty, and Add
    // and Modify ignore it.
    return {settings_.GetStoreID(i), settings_.GetStoreKey(i), ShownPath(settings_.GetTransactionFolder(i)), ""};
  }
  bool Add(const TAccountEntry& e) override { return settings_.AddStore(e.id, e.key, e.folder); }
  bool Modify(int i, const TAccountEntry& e) override { return settings_.ModifyStore(i, e.id, e.key, e.folder); }
  bool Delete(int i) override { return settings_.DeleteStore(i); }
  const std::vector<TColumn>& Columns() const override {
    static const std::vector<TColumn> columns = {
        {"   ", RowNumber}, {"Store ID", Id}, {"Transaction Folder", Folder}, {"Store Key", MaskedKey}};
    return columns;
  }
  const char* IdQuestion() const override { return "The Store ID "; }

 private:
  TConcordINI& settings_;
};

}  // namespace

std::unique_ptr<TAccountModel> MerchantAccounts(TVSKKDRini& settings) {
  return std::make_unique<TMerchantAccounts>(settings);
}

std::unique_ptr<TAccountModel> StoreAccounts(TConcordINI& settings) {
  return std::make_unique<TStoreAccounts>(settings);
}

// Both functions may be empty when just the grid is wanted. Add and Modify need a real editor,
// since calling an empty std::function throws; an empty serverFolder merely skips that comparison.
TAccountListSetup::TAccountListSetup(std::unique_ptr<TAccountModel> model, TAccountEditor editor,
                                     std::function<std::string()> serverFolder)
    : model_(std::move(model)), editor_(std::move(editor)), serverFolder_(std::move(serverFolder)) {}

TSetupGrid TAccountListSetup::Grid() const {
  TSetupGrid grid;
  const std::vector<TAccountModel::TColumn>& columns = model_->Columns();
  for (const TAccountModel::TColumn& column : columns) grid.headings.emplace_back(column.heading);
  for (int i = 0; i < model_->Count(); ++i) {
    const TAccountEntry entry = model_->Entry(i);
    std::vector<std::string>& row = grid.rows.emplace_back();
    for (const TAccountModel::TColumn& column : columns) row.push_back(column.cell(entry, i));
  }
  // The placeholder row has one empty cell per column, five for merchants and four for stores. It
  // is no entry: HasEntry(0) is still false, so Modify and Delete do nothing on it.
  if (grid.rows.empty()) grid.rows.emplace_back(columns.size());
  return grid;
}

bool TAccountListSetup::HasEntry(int index) const { return index >= 0 && index < model_->Count(); }

bool TAccountListSetup::FolderInUse(const std::string& folder, int editedIndex) const {
  // Tested first because several entries may share "<IP Only>". "<Default>" gets no such exception
  // and can be used once.
  if (folder == kIPOnlyFolder) return false;
  const std::string wanted = UpperCase(folder);
  for (int i = 0; i < model_->Count(); ++i) {
    // Without skipping the edited entry, saving it with its folder unchanged would be refused as a
    // duplicate of itself.
    if (i != editedIndex && UpperCase(model_->Entry(i).folder) == wanted) return true;
  }
  // The function is called at each check, so the comparison uses what the box holds now and not
  // what it held when the dialog opened.
  return serverFolder_ && UpperCase(serverFolder_()) == wanted;
}

bool TAccountListSetup::IdInUse(const std::string& id) const {
  for (int i = 0; i < model_->Count(); ++i) {
    if (model_->Entry(i).id == id) return true;
  }
  return false;
}

std::string TAccountListSetup::FolderInUseMessage(const std::string& folder) {
  return "The Transaction Folder " + folder + " is already configured.  Transaction Folders cannot be configured "
         "more than once";
}

std::string TAccountListSetup::IdQuestion(const std::string& id) const {
  return model_->IdQuestion() + id + " is already configured.  Continue?";
}

// A folder clash is final, while an id clash is a question the operator may answer with yes. The
// folder is checked first, so a refused entry never raises the id question.
bool TAccountListSetup::Accepted(const TAccountEntry& entry, int editedIndex) const {
  if (FolderInUse(entry.folder, editedIndex)) {
    ShowWarning(FolderInUseMessage(entry.folder), kCaption);
    return false;
  }
  return !IdInUse(entry.id) || AskYesNo(IdQuestion(entry.id), kCaption, TPromptIcon::Question);
}

bool TAccountListSetup::Add() {
  TAccountEntry entry;
  // The first entry is the default one.
  if (model_->Count() == 0) entry.folder = kDefaultFolder;
  // Evaluation stops at the first false: a cancelled editor brings up no warning or question. No
  // entry has index -1, so the new folder is compared with all of them.
  if (!editor_(entry) || !Accepted(entry, -1)) return false;
  return model_->Add(entry);
}

bool TAccountListSetup::Modify(int index) {
  if (!HasEntry(index)) return false;
  // The editor works on this copy, so cancelling or being refused leaves the stored entry as it
  // was.
  TAccountEntry entry = model_->Entry(index);
  if (!editor_(entry) || !Accepted(entry, index)) return false;
  return model_->Modify(index, entry);
}

bool TAccountListSetup::Delete(int index) {
  if (!HasEntry(index)) return false;
  // The default entry can go only as the last one left. With three entries, index 0 is refused but
  // 1 and 2 may be deleted; once it is alone, index 0 is allowed too.
  if (model_->Count() > 1 && index == 0) {
    ShowWarning(kDefaultNotDeleted, kCaption);
    return false;
  }
  if (!AskYesNo(kDeleteQuestion, kCaption, TPromptIcon::Question)) return false;
  return model_->Delete(index);
}

// The entries are copies with their real keys, so the result can be kept and later given to
// ReplaceAccountEntries.
std::vector<TAccountEntry> AccountEntries(const TAccountModel& model) {
  std::vector<TAccountEntry> entries;
  for (int i = 0; i < model.Count(); ++i) entries.push_back(model.Entry(i));
  return entries;
}

void ReplaceAccountEntries(TAccountModel& model, const std::vector<TAccountEntry>& entries) {
  // Deleting from the end keeps the remaining indexes unchanged and takes the default entry last.
  // The loop also ends when Delete returns false, since the count might then never reach zero.
  // This works on the model directly, without the checks and prompts of TAccountListSetup.
  while (model.Count() > 0 && model.Delete(model.Count() - 1)) {
  }
  for (const TAccountEntry& entry : entries) (void)model.Add(entry);
}

TSetupGrid MerchantGrid(TVSKKDRini& settings) { return TAccountListSetup(MerchantAccounts(settings), {}, {}).Grid(); }

// The text is changed just for IP Only. "<Default>" must match exactly, case included, and an
// empty folder is refused before any path is mapped.
bool EntryFolderAccepted(std::string& folder, bool ipOnly) {
  if (ipOnly) {
    folder = TAccountListSetup::kIPOnlyFolder;
    return true;
  }
  return folder == TAccountListSetup::kDefaultFolder || (!folder.empty() && DirectoryExists(MapPath(folder)));
}

TSetupGrid StoreGrid(TConcordINI& settings) { return TAccountListSetup(StoreAccounts(settings), {}, {}).Grid(); }

}  // namespace quorlen

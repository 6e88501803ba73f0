#pragma once
// The two account lists of the server setup without their widgets: the first
// processor's merchants (page "Merchant") and the EFSNet stores (page
// "Connection" of EFSNet). Each entry binds one transaction folder to the
// processor's ids. Add, modify and delete change the dialog's in-memory model
// at once; nothing is written before the dialog's save. The grids are made
// from the models, so a rule that looks at "the grid" looks at the model.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

class TVSKKDRini;
class TConcordINI;

// What a grid shows: its heading row and its data rows. An empty list shows
// one empty data row.
struct TSetupGrid {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
};

// One entry as its dialog edits it: `key` is a merchant's bank id or a store's
// key; only merchants have a market type ("R", "M", "E").
struct TAccountEntry {
  std::string id;
  std::string key;
  std::string folder;
  std::string marketType;

  bool operator==(const TAccountEntry&) const = default;
};

// The entry dialog: edits the entry in place, true on OK.
using TAccountEditor = std::function<bool(TAccountEntry&)>;

// The model of one list, with the grid's columns and the texts of its questions.
class TAccountModel {
 public:
  struct TColumn {
    const char* heading;
    std::string (*cell)(const TAccountEntry& entry, int index);
  };

  virtual ~TAccountModel() = default;
  virtual int Count() const = 0;
  virtual TAccountEntry Entry(int index) const = 0;
  virtual bool Add(const TAccountEntry& entry) = 0;
  virtual bool Modify(int index, const TAccountEntry& entry) = 0;
  virtual bool Delete(int index) = 0;
  virtual const std::vector<TColumn>& Columns() const = 0;
  // "The Merchant ID " / "The Store ID ", the start of the id question.
  virtual const char* IdQuestion() const = 0;
};

std::unique_ptr<TAccountModel> MerchantAccounts(TVSKKDRini& settings);
std::unique_ptr<TAccountModel> StoreAccounts(TConcordINI& settings);

class TAccountListSetup {
 public:
  // `serverFolder` gives the current text of the dialog's transaction-folder
  // box, which no entry may use either.
  TAccountListSetup(std::unique_ptr<TAccountModel> model, TAccountEditor editor,
                    std::function<std::string()> serverFolder);

  TSetupGrid Grid() const;
  // Whether data row `index` (from 0) holds an entry.
  bool HasEntry(int index) const;
  TAccountEntry Entry(int index) const { return model_->Entry(index); }

  // "<IP Only>" is never in use; otherwise any other entry's folder or the
  // server's own, compared without regard to case. `editedIndex` is the entry
  // being modified, -1 for an addition.
  bool FolderInUse(const std::string& folder, int editedIndex) const;
  // Any entry's id, the one being modified included, compared exactly.
  bool IdInUse(const std::string& id) const;

  // Each true when the list changed; every refusal and question goes through
  // the prompt.
  bool Add();
  bool Modify(int index);
  bool Delete(int index);

  static constexpr const char* kDefaultFolder = "<Default>";
  static constexpr const char* kIPOnlyFolder = "<IP Only>";
  static constexpr const char* kCaption = "Quorlen Server Setup";
  static constexpr const char* kDefaultNotDeleted =
      "Unable to delete the default merchant when other merchant accounts exist.";
  static constexpr const char* kDeleteQuestion = "Delete the select Merchant Information?";
  static std::string FolderInUseMessage(const std::string& folder);
  std::string IdQuestion(const std::string& id) const;

 private:
  // The folder and id checks of an edited entry; false when it is refused.
  bool Accepted(const TAccountEntry& entry, int editedIndex) const;

  std::unique_ptr<TAccountModel> model_;
  TAccountEditor editor_;
  std::function<std::string()> serverFolder_;
};

// The folder check of the entry dialogs' OK: with IP Only the folder becomes
// "<IP Only>"; otherwise it must be "<Default>" or name an existing directory,
// written either way ("C:\\..." through the system root).
bool EntryFolderAccepted(std::string& folder, bool ipOnly);

// Every entry of a list, in order.
std::vector<TAccountEntry> AccountEntries(const TAccountModel& model);
// Makes the list hold exactly `entries`, in order.
void ReplaceAccountEntries(TAccountModel& model, const std::vector<TAccountEntry>& entries);

// The grids the dialog's load shows.
TSetupGrid MerchantGrid(TVSKKDRini& settings);
TSetupGrid StoreGrid(TConcordINI& settings);

}  // namespace quorlen

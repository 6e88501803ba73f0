#pragma once
// The server setup dialog without its widgets: it owns the four settings
// models for the dialog's life, loads them into the controls' values, keeps
// the change flag, validates, saves the four files in their order and
// answers the close question. The form (Fmonitorsetup) shows the values and
// reports every edit; tests drive this through a view of their own.
#include <memory>
#include <string>
#include <vector>

#include "server/setup/server_setup_map.h"
#include "server/setup/server_setup_pages.h"
#include "common/users/security.h"

namespace quorlen {

// What the setup asks of its form.
class TServerSetupView {
 public:
  virtual ~TServerSetupView() = default;
  virtual void ShowValues(const TSetupValues& values) = 0;
  virtual void ReadValues(TSetupValues& values) = 0;
  // The change flag is the Save button's enabled state.
  virtual void SetSaveEnabled(bool enabled) = 0;
  virtual void SetCategories(const std::vector<std::string>& captions) = 0;
  // Makes the page that holds the control the active page and focuses the control.
  virtual void ShowControl(const std::string& control) = 0;
  // After a save: the controls whose settings another writer changed while
  // the dialog stood, which the save left as that writer set them.
  virtual void ShowChangedMeanwhile(const std::vector<std::string>& controls) = 0;
};

class TServerSetupCore {
 public:
  enum class TSaveResult { Unchanged, Invalid, Failed, Saved };

  // Creates the four models, each reading its file.
  explicit TServerSetupCore(TServerSetupView& view);
  ~TServerSetupCore();
  TServerSetupCore(const TServerSetupCore&) = delete;
  TServerSetupCore& operator=(const TServerSetupCore&) = delete;

  // The rest of the opening: the load, and what user security was at opening.
  void Open();
  // Fills the controls from the models and clears the change flag.
  void Load();
  // Every editing event.
  void ChangeSettings();
  bool Changed() const { return changed_; }

  // Only with changes: validation first, then the four files read again and
  // only what the owner changed (the controls, the account lists, the users)
  // written over them, so that what another writer put there while the
  // dialog stood stays. A control that could not show its file's value (a
  // number outside its box's range) changes it only when the owner changed
  // the control. The dialog then shows the files as they are, and names the
  // settings another writer changed meanwhile. The caller saves only with the server's work standing
  // still (work_still.h). Invalid and Failed have shown their message and
  // written nothing; a failure to write a file raises it.
  TSaveResult Save();
  // The close question; true when the dialog may close.
  bool CloseQuery();

  unsigned char CreditProcessor() const;
  std::vector<TSetupPage> PagesOf(int categoryItem) const;
  const TSetupValues& Values() const { return values_; }
  // The four models, which the account lists edit in place.
  TSetupModels Models();
  // "Enable User Security" ticked or cleared: every user's switch; turned on
  // where the last save had it off, the Manager's first rights (true when
  // granted, so that the page shows them).
  bool EnableUserSecurity(bool on);
  // The six users, which the Security page edits in place.
  TUserList& Users() { return users_; }
  bool SecurityEnabledSaved() const { return securityEnabledSaved_; }
  bool FullCardNumberSaved() const { return fullCardNumberSaved_; }

  // The NEMB location id box is for this check service only.
  static bool NEMBEnabled(const std::string& checkType) { return checkType == kTarnwellECheck; }

  static constexpr const char* kCaption = "Quorlen Server Setup";
  static constexpr const char* kInvalidFolder = "Invalid transaction folder.  Please select a valid folder.";
  static constexpr const char* kInvalidNEMBID =
      "Invalid NEMB ID.  The format must be '<CPU#/SITE#>-<LOCATION#>-<RULE SET#>',  ie '12345-123456-1234' ";
  static constexpr const char* kSaveQuestion = "Save changes before exiting Setup?";
  // The box after a save that left settings as another writer set them, one
  // line per setting named as the dialog captions it.
  static std::string ChangedMeanwhileText(const std::vector<std::string>& captions);

 private:
  bool Validate();
  // What the controls show now, against which the save finds the owner's edits.
  void NoteShown();
  // The values of the models shown in the controls: the load's work after
  // the models were read or saved.
  void ShowModels();
  // The four models read again, the owner's edits of the lists kept.
  void ReadFilesAgain();

  TServerSetupView& view_;
  std::unique_ptr<TMonitorSetup> server_;
  std::unique_ptr<TVSKKDRini> merchant_;
  std::unique_ptr<TGiftIni> gift_;
  std::unique_ptr<TConcordINI> concord_;
  TSetupValues values_;
  // What the controls and the account lists showed at the last load or save.
  TSetupValues shown_;
  std::vector<TAccountEntry> shownMerchants_;
  std::vector<TAccountEntry> shownStores_;
  TUserList users_;
  // The users as the last load or save left them: only a user changed since is stored.
  TUserList usersLoaded_;
  bool changed_ = false;
  bool securityEnabledSaved_ = false;
  bool fullCardNumberSaved_ = false;
  // The check service as read, so that only a change of it reaches the terminal's settings.
  int checkVerTypeLoaded_ = 0;
};

}  // namespace quorlen

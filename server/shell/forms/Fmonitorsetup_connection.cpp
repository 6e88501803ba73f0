/*
 * Ties the connection controls of the setup dialog to modem pairing, the modem set-up programs,
 * the unlocking of the gift batch boxes and the loading of gift values from a file. The form
 * reference is its only state: the slots read and write the dialog's controls directly, found by
 * name, so those must exist before the constructor runs. Starting a set-up program goes through
 * the form's WhenWorkStill, while the other slots act at once.
 */
#include "server/shell/forms/Fmonitorsetup_connection.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <optional>
#include <string>

#include "common/forms/qt_text.h"
#include "server/shell/form_errors.h"
#include "server/shell/forms/Fmonitorsetup.h"
#include "server/shell/forms/Fmonitorsetup_pages.h"
#include "server/shell/forms/Fsetup_file_dialog.h"
#include "server/setup/setup_connection.h"

namespace quorlen {

TSetupConnectionPages::TSetupConnectionPages(TfrmMonitorSetup& form) : QObject(&form), form_(form) {
  setObjectName("ConnectionPages");
  connect(form_.Control<QSpinBox>("spinHoldLineTime"), &QSpinBox::valueChanged, &form_,
          &TfrmMonitorSetup::ChangeSettings);
  // activated fires only when the user picks a line, not when code sets the index, so PairModem
  // does not set off the other list's slot.
  connect(form_.Control<QComboBox>("cmbCCModem"), &QComboBox::activated, this, &TSetupConnectionPages::cmbCCModemClick);
  connect(form_.Control<QComboBox>("cmbGiftModem"), &QComboBox::activated, this,
          &TSetupConnectionPages::cmbGiftModemClick);
  ConnectClicks(&form_, this,
                {{"Button4", &TSetupConnectionPages::Button4Click},
                 {"cmbGiftModemConfig", &TSetupConnectionPages::cmbGiftModemConfigClick},
                 {"Button2", &TSetupConnectionPages::Button2Click},
                 {"btnFZCfgFileLoad", &TSetupConnectionPages::btnFZCfgFileLoadClick}});
}

void TSetupConnectionPages::PairModem(const char* other, int index) {
  auto* list = form_.Control<QComboBox>(other);
  if (list->currentText().isEmpty()) list->setCurrentIndex(index);
}

void TSetupConnectionPages::cmbCCModemClick(int index) { PairModem("cmbGiftModem", index); }

void TSetupConnectionPages::cmbGiftModemClick(int index) { PairModem("cmbCCModem", index); }

// Both strings are captured as pointers and may be used after this returns, so callers must pass
// constants that outlive the wait. The chosen modem is read only when the work runs.
void TSetupConnectionPages::Configure(const char* program, const char* modemList) {
  // The device the link program may be dialling on is not opened beside it.
  form_.WhenWorkStill([this, program, modemList] {
    ConfigureModem(program, FromQString(form_.Control<QComboBox>(modemList)->currentText()),
                   form_.SaveButton()->isEnabled());
  });
}

void TSetupConnectionPages::Button4Click() { Configure(kFirstModemSetupProgram, "cmbCCModem"); }

void TSetupConnectionPages::cmbGiftModemConfigClick() { Configure(kGiftModemSetupProgram, "cmbGiftModem"); }

void TSetupConnectionPages::Button2Click() {
  // Both batch boxes are built read only; they open for typing only after this question is
  // answered with yes.
  if (!AskModifyGiftBatch(FromQString(form_.Control<QLineEdit>("txtGiftBatchRefNo")->text()))) return;
  for (const char* box : {"txtGiftBatchNo", "txtGiftBatchRefNo"}) ShowReadOnly(form_.Control<QLineEdit>(box), false);
  form_.Control("txtGiftBatchNo")->setFocus();
}

void TSetupConnectionPages::btnFZCfgFileLoadClick() {
  std::string path;
  if (!ChooseSetupFile(path)) return;
  Guarded([&] {
    // The whole file is read before a box is touched, so a result without values leaves the boxes
    // as they were.
    const std::optional<MerchantConfigValues> values = ReadGiftSetupFile(path);
    if (!values) return;
    for (const TGiftSetupBox& box : GiftSetupBoxes()) {
      // Each table row pairs a control name with a pointer to a member of MerchantConfigValues,
      // which picks the value here. setText also fills a box that is read only to the user.
      form_.Control<QLineEdit>(box.control)->setText(ToQString((*values).*box.value));
    }
  });
}

}  // namespace quorlen

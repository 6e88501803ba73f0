#pragma once
// The connection pages of the first processor and of the gift processor and
// the gift transactions page of the setup dialog: the modem pairing, the
// modem set-up programs, the batch numbers' "Modify..." and the gift
// processor's setup file.
#include <QObject>

namespace quorlen {

class TfrmMonitorSetup;

class TSetupConnectionPages : public QObject {
  Q_OBJECT

 public:
  explicit TSetupConnectionPages(TfrmMonitorSetup& form);

 public slots:
  // A modem picked in one list is also picked in the other while that one
  // shows none, so one choice serves both processors.
  void cmbCCModemClick(int index);
  void cmbGiftModemClick(int index);
  // "Configure..." of the first processor and of the gift processor.
  void Button4Click();
  void cmbGiftModemConfigClick();
  // "Modify..." of the gift batch numbers.
  void Button2Click();
  // "Load Setup File..." of the gift processor.
  void btnFZCfgFileLoadClick();

 private:
  void PairModem(const char* other, int index);
  void Configure(const char* program, const char* modemList);

  TfrmMonitorSetup& form_;
};

}  // namespace quorlen

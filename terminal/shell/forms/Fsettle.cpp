/*
 * Builds the settlement dialog and carries out its requests. The tables at the top supply control
 * names, labels and validation rules, and the methods find the controls again by those names.
 * Settings decide between manual and host settlement, and the current tab decides which batch
 * Settle and Force work on. An action has its request written by Submit, which waits for the
 * answer; the action then shows the outcome, and the settling ones reset the boxes only after
 * approval. RunAction wraps these actions, so an exception ends in an error message and not in the
 * event loop.
 */
#include "terminal/shell/forms/Fsettle.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "common/base/text_helpers.h"
#include "common/cards/field_validators.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/digit_key_filters.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/reports/host_total_review.h"
#include "common/submission/cc_term_trans.h"
#include "common/submission/forms/Fprocess.h"
#include "platform/prompt.h"
#include "terminal/devices/check_imager_device.h"
#include "terminal/reports/detail_text.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/terminal_utility.h"

namespace quorlen {

namespace {

constexpr const char* kCaption = "Quorlen";
constexpr int kHelpManual = 1024;
constexpr int kHelpHost = 1025;
constexpr int kHelpGift = 1026;
// The property that marks the amount boxes, which are left through FormatAmount.
constexpr const char* kAmountBox = "amountBox";

struct TToolButton {
  const char* name;
  const char* caption;
  const char* hint;
};
// BuildToolBar pairs row i with entry i of its handler array. A row added or moved here must be
// added or moved there too, or a button would run the wrong action or read past the array.
constexpr TToolButton kSettleToolButtons[] = {
    {"btnSettle", "&Settle", "Settle and close batch"},
    {"btnForceSettle", "&Force", "Force the settlement"},
    {"btnReview", "&Review", "Review totals for batch"},
    {"btnExit", "E&xit", "Exit settlement"},
};

// A count or amount box with its label and hint.
struct TTotalBox {
  // Becomes the object name of the box, by which Box and Text look it up later.
  const char* name;
  const char* label;
  const char* hint;
  // True starts the box at "0.00" and has it formatted when the focus leaves it; false starts it
  // at "0".
  bool amount;
};
constexpr TTotalBox kCreditBoxes[] = {
    {"txtPurCnt", "Total Credit Purchase Count", "Total number of credit card purchases in the batch", false},
    {"txtPurAmt", "Total Credit Purchase $", "Total dollar amount of all credit card purchases in the batch", true},
    {"txtRetCnt", "Total Credit Return Count", "Total number of credit card returns in the batch", false},
    {"txtRetAmt", "Total Credit Return $", "Total dollar amount of all credit card returns in the batch", true},
    {"txtDebitPurCnt", "Total Debit Purchase Count", "Total number of debit purchases in the batch", false},
    {"txtDebitPurAmt", "Total Debit Purchase $", "Total dollar amount of all debit purchases in the batch", true},
    {"txtDebitRetCnt", "Total Debit Return Count", "Total number of debit returns in the batch", false},
    {"txtDebitRetAmt", "Total Debit Return $", "Total dollar amount of all debit returns in the batch", true},
};
// Stands apart from kCreditBoxes because it goes into the batch group, below the merchant list.
constexpr TTotalBox kBatchCountBox = {"txtBatchCnt", "Total Items in Batch", "Total number of items in the batch",
                                      false};
// The empty hints leave the status bar blank while one of these boxes has the focus.
constexpr TTotalBox kCheckBoxes[] = {
    {"txtCheckVerCount", "Total Check Verify Count", "", false},
    {"txtCheckVerAmount", "Total Check Verify $", "", true},
    {"txtCheckVoidCount", "Total Check Void Count", "", false},
    {"txtCheckVoidAmount", "Total Check Void $", "", true},
};

// What the validation checks, in its order, with its message.
struct TCheckedBox {
  const char* name;
  // True puts the text through ValidateAmountNotNegative; false only asks that the box is not
  // empty.
  bool amount;
  const char* message;
};
constexpr TCheckedBox kCreditChecks[] = {
    {"txtPurCnt", false, "Invalid Purchase Count"}, {"txtPurAmt", true, "Invalid Purchase Amount"},
    {"txtRetCnt", false, "Invalid Return Count"},   {"txtRetAmt", true, "Invalid Return Amount"},
    {"txtBatchCnt", false, "Invalid Batch Count"},
};
constexpr TCheckedBox kCheckChecks[] = {
    {"txtCheckVerCount", false, "Invalid Check Verify Count"},
    {"txtCheckVerAmount", true, "Invalid Check Verify Amount"},
    {"txtCheckVoidCount", false, "Invalid Check Void Count"},
    {"txtCheckVoidAmount", true, "Invalid Check Void Amount"},
};

// What a successful settle or force puts back into the boxes; the debit
// boxes keep what the clerk typed, and the credit return amount shows "0".
constexpr std::pair<const char*, const char*> kClearedBoxes[] = {
    {"txtPurCnt", "0"},        {"txtRetCnt", "0"},         {"txtBatchCnt", "0"},
    {"txtCheckVerCount", "0"}, {"txtCheckVoidCount", "0"}, {"txtPurAmt", "0.00"},
    {"txtCheckVerAmount", "0.00"}, {"txtCheckVoidAmount", "0.00"}, {"txtRetAmt", "0"},
};

QLabel* WrappedLabel(const char* text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// Clearing first keeps a second call from doubling the entries. When no merchant comes back, index
// 0 does not exist, so nothing is selected and currentText() is empty.
void FillList(QComboBox* list) {
  std::vector<std::string> items;
  FillMerchantIdList(items, CurrentUserRights(), false);
  list->clear();
  for (const std::string& item : items) list->addItem(ToQString(item));
  list->setCurrentIndex(0);
}

}  // namespace

// The order counts: FormCreate looks controls up by name, so the tool bar, categories and pages
// must all be built and placed in the layout first. The layout makes them children of the dialog,
// without which findChild would give null.
TfrmSettle::TfrmSettle(QWidget* parent, TSubmissionServices services) : QDialog(parent), services_(std::move(services)) {
  setObjectName("frmSettle");
  setWindowTitle("Quorlen - Settlement");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildToolBar());
  auto* body = new QHBoxLayout;
  body->setContentsMargins(6, 6, 6, 6);
  body->addWidget(BuildCategories());
  pages_ = Named(new QTabWidget, "PageControl");
  pages_->addTab(BuildCreditPage(), "Credit Card Settlement");
  pages_->addTab(BuildGiftPage(), "Gift Card Settlement");
  pages_->addTab(BuildCheckPage(), "ECheck Settlement");
  body->addWidget(pages_, 1);
  layout->addLayout(body, 1);
  statusBar_ = Named(new QStatusBar, "StatusBar");
  statusBar_->setSizeGripEnabled(false);
  layout->addWidget(statusBar_);
  // Every tab's title whole: the dialog grows to the tab bar where the fonts need it.
  pages_->tabBar()->setElideMode(Qt::ElideNone);
  // The size hint is taken while all tabs and groups are still visible, before FormCreate hides
  // some. A hint of 540 gives a width of 540, one of 460 gives 500.
  setFixedSize(std::max(500, sizeHint().width()), 497);
  FormCreate();
}

TfrmSettle::~TfrmSettle() = default;

QWidget* TfrmSettle::BuildToolBar() {
  auto* bar = new QToolBar;
  const std::function<void()> handlers[] = {[this] { btnSettleClick(); }, [this] { btnForceSettleClick(); },
                                            [this] { btnReviewClick(); }, [this] { btnExitClick(); }};
  for (size_t i = 0; i < std::size(kSettleToolButtons); ++i) {
    auto* button = Named(new QToolButton, kSettleToolButtons[i].name);
    button->setText(kSettleToolButtons[i].caption);
    button->setToolTip(kSettleToolButtons[i].hint);
    button->setStatusTip(kSettleToolButtons[i].hint);
    button->setAutoRaise(true);
    // A tool button that takes no focus leaves it in the box being edited, so the click by itself
    // causes no FocusOut and no formatting.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, handlers[i]);
    bar->addWidget(button);
  }
  return bar;
}

QWidget* TfrmSettle::BuildCategories() {
  auto* group = new QGroupBox("Settlement Categories");
  auto* layout = new QVBoxLayout(group);
  categories_ = Named(new QListWidget, "DCOutBarVertListView1");
  categories_->setFixedWidth(120);
  categories_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(categories_);
  // itemClicked comes from the mouse and not from setCurrentRow, so the handler can set the row
  // itself without being called again.
  connect(categories_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { DCOutBarVertListView1ButtonClick(categories_->row(item)); });
  return group;
}

namespace {

// Adds a box's label and box to a grid row; the box is named and filtered.
QLineEdit* AddTotalBox(const TTotalBox& row, QGridLayout* grid, int line, QObject* filter) {
  auto* box = Named(new QLineEdit(row.amount ? "0.00" : "0"), row.name);
  box->setToolTip(row.hint);
  box->setStatusTip(row.hint);
  box->setAlignment(Qt::AlignRight);
  box->setMaximumWidth(110);
  // eventFilter reads this property when the focus leaves, to tell an amount from a count.
  box->setProperty(kAmountBox, row.amount);
  NumericOnly(box);
  // The filter passed in is the dialog, which gives the box its status text, its formatting on
  // leaving and its handling of Enter.
  box->installEventFilter(filter);
  grid->addWidget(new QLabel(row.label), line, 0);
  grid->addWidget(box, line, 1);
  return box;
}

}  // namespace

// Builds both forms of the page: gbBatch and gbCreditCard for totals typed by the clerk, gbCCAuto
// for settlement by the host. FormCreate shows the form that fits the settings, so the group names
// must stay as it expects them.
QWidget* TfrmSettle::BuildCreditPage() {
  auto* page = Named(new QWidget, "tabCC");
  auto* layout = new QVBoxLayout(page);

  auto* batch = Named(new QGroupBox("Batch Information"), "gbBatch");
  auto* batchGrid = new QGridLayout(batch);
  auto* merchants = Named(new QComboBox, "cmbMerchantID");
  merchants->installEventFilter(this);
  batchGrid->addWidget(new QLabel("Merchant ID"), 0, 0);
  batchGrid->addWidget(merchants, 0, 1);
  AddTotalBox(kBatchCountBox, batchGrid, 1, this);
  layout->addWidget(batch);

  auto* credit = Named(new QGroupBox("Credit Card Information"), "gbCreditCard");
  auto* creditGrid = new QGridLayout(credit);
  int line = 0;
  for (const TTotalBox& row : kCreditBoxes) AddTotalBox(row, creditGrid, line++, this);
  layout->addWidget(credit);

  auto* automatic = Named(new QGroupBox("Credit Card Information"), "gbCCAuto");
  auto* autoLayout = new QVBoxLayout(automatic);
  autoLayout->addWidget(WrappedLabel("Quorlen is currently configured for Host Initiated Settlement.  The settlement "
                                     "process occurs automatically at the Host each day.  "));
  autoLayout->addWidget(WrappedLabel("Transaction files should be automatically backed up each day by the Quorlen "
                                     "Server."));
  auto* review = new QHBoxLayout;
  review->addWidget(Named(new QLabel("Review Merchant ID"), "lblTimeMerchantID"));
  auto* reviewList = Named(new QComboBox, "cmbTimeMerchantID");
  reviewList->installEventFilter(this);
  review->addWidget(reviewList, 1);
  autoLayout->addLayout(review);
  autoLayout->addStretch();
  layout->addWidget(automatic);
  layout->addStretch();
  return page;
}

QWidget* TfrmSettle::BuildGiftPage() {
  auto* page = Named(new QWidget, "tabGF");
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox("Gift Card Information");
  auto* inside = new QVBoxLayout(group);
  // The text names the button as it shows, its accelerator underlined.
  QLabel* force = WrappedLabel("");
  force->setObjectName("lblGiftForce");
  // Set outright so that the underline markup is rendered, and not left to Qt's guess about the
  // text.
  force->setTextFormat(Qt::RichText);
  force->setText(AcceleratorMarkup("Select '&Force' to settle the Gift Card batch.  The totals will be compiled "
                                   "automatically by Quorlen."));
  inside->addWidget(force);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

QWidget* TfrmSettle::BuildCheckPage() {
  auto* page = Named(new QWidget, "tabCheck");
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox("Check Information");
  auto* grid = new QGridLayout(group);
  int line = 0;
  for (const TTotalBox& row : kCheckBoxes) AddTotalBox(row, grid, line++, this);
  auto* upload = Named(new QPushButton("Upload Check Images Only"), "btnUploadImages");
  // The mouse can focus this button but Tab order skips it, so Enter in the last box moves past it
  // and does not start an upload.
  upload->setFocusPolicy(Qt::ClickFocus);
  connect(upload, &QPushButton::clicked, this, [this] { btnUploadImagesClick(); });
  // The four boxes fill rows 0 to 3, so the button lands in row 4 across both columns and the
  // image count in row 5.
  grid->addWidget(upload, line++, 0, 1, 2);
  grid->addWidget(new QLabel("Images Ready for Upload:"), line, 0);
  grid->addWidget(Named(new QLabel("0"), "lblImageCount"), line, 1);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

// Runs once, as the last step of the constructor. It reads the settings, fills the category list
// and puts the Credit page into its manual or host form.
void TfrmSettle::FormCreate() {
  settings_ = std::make_unique<TVSKKDRini>();
  categoryList_ = SettleCategories(*settings_);
  for (const TSettleCategory& category : categoryList_) categories_->addItem(ToQString(category.caption));
  categories_->setCurrentRow(0);
  // ShowPage leaves the tool buttons alone, so the lines below set them for the Credit page just
  // as a click on its category would.
  ShowPage(TSettlePage::Credit);

  const bool host = HostSettlesCredit(*settings_);
  // The typed-totals groups and the host group exclude each other. Under host settlement Settle
  // and Force are off as well, while Review works in both modes.
  Control("gbCCAuto")->setVisible(host);
  Control("gbCreditCard")->setVisible(!host);
  Control("gbBatch")->setVisible(!host);
  Control("btnForceSettle")->setEnabled(!host);
  Control("btnSettle")->setEnabled(!host);
  Control("btnReview")->setEnabled(true);
  helpTopic_ = host ? kHelpHost : kHelpManual;
  // In this combination a review is asked for by period and not by merchant, as btnReviewClick
  // shows, so the list is hidden and never filled. Otherwise only the list of the current mode is
  // filled.
  if (host && EFSNetCredit(*settings_)) {
    Control("lblTimeMerchantID")->hide();
    Control("cmbTimeMerchantID")->hide();
  } else {
    FillList(Control<QComboBox>(host ? "cmbTimeMerchantID" : "cmbMerchantID"));
  }
  ShowImageCount();
}

// The enum value serves as the tab index, so the addTab calls in the constructor must follow the
// order of TSettlePage.
void TfrmSettle::ShowPage(TSettlePage page) {
  const int index = static_cast<int>(page);
  // A hidden tab cannot become the current one: show it first.
  pages_->setTabVisible(index, true);
  pages_->setCurrentIndex(index);
  // Hiding comes after the switch; if the current tab were hidden first, QTabWidget would choose
  // another one by itself.
  for (int i = 0; i < pages_->count(); ++i) pages_->setTabVisible(i, i == index);
}

void TfrmSettle::DCOutBarVertListView1ButtonClick(int item) {
  // Rows outside the list are ignored, including the -1 that QListWidget::row gives for an item it
  // does not hold.
  if (item < 0 || item >= static_cast<int>(categoryList_.size())) return;
  const TSettlePage page = categoryList_[static_cast<size_t>(item)].page;
  categories_->setCurrentRow(item);
  ShowPage(page);
  const bool host = HostSettlesCredit(*settings_);
  // All three start off and the page turns on what it offers. Credit gives Settle, Force and
  // Review, or Review alone under host settlement; Gift gives Force; Check gives Settle.
  bool settle = false;
  bool force = false;
  bool review = false;
  switch (page) {
    case TSettlePage::Credit:
      settle = force = !host;
      review = true;
      helpTopic_ = host ? kHelpHost : kHelpManual;
      break;
    case TSettlePage::Gift:
      force = true;
      helpTopic_ = kHelpGift;
      break;
    case TSettlePage::Check:
      settle = true;
      break;
  }
  Control("btnSettle")->setEnabled(settle);
  Control("btnForceSettle")->setEnabled(force);
  Control("btnReview")->setEnabled(review);
}

// Serves the total boxes and merchant lists that installed the dialog as their filter. Only Enter
// is consumed here; other events go on to the control after the status bar or the amount has been
// dealt with.
bool TfrmSettle::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  if (control != nullptr && event->type() == QEvent::FocusIn) {
    statusBar_->showMessage(control->statusTip());
  } else if (control != nullptr && event->type() == QEvent::FocusOut) {
    auto* box = qobject_cast<QLineEdit*>(control);
    // FormatAmount deals with the message itself, so only the other controls have it cleared here.
    if (box != nullptr && box->property(kAmountBox).toBool()) {
      FormatAmount(box);
    } else {
      statusBar_->clearMessage();
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on like Tab and Shift+Enter moves back. Returning true keeps the key from
      // QDialog, which would answer Enter by pressing its default button.
      focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmSettle::FormatAmount(QLineEdit* box) {
  // A validation prompt takes the focus from the box, which brings a FocusOut here while the
  // prompt is still open. Without this return, a wrong amount would raise a second message on top
  // of the first.
  if (validating_) return;
  std::string text = FromQString(box->text());
  // The box gets back the text in the form the validator leaves it.
  if (ValidateAmountNotNegative(text)) {
    box->setText(ToQString(text));
    statusBar_->clearMessage();
  } else if (!text.empty()) {
    // An empty box is left without a message. The null box means the focus is not pulled back, so
    // the clerk stays on the control just chosen.
    ShowValidationError("Invalid Amount", nullptr);
  }
}

// A name that belongs to no line edit gives null, and Text uses the result at once, so callers
// must pass names made by AddTotalBox.
QLineEdit* TfrmSettle::Box(const char* name) const { return Control<QLineEdit>(name); }

std::string TfrmSettle::Text(const char* name) const { return FromQString(Box(name)->text()); }

std::string TfrmSettle::MerchantID() const { return FromQString(Control<QComboBox>("cmbMerchantID")->currentText()); }

// The totals review by merchant and the printed totals after it both take the ID from here, so
// they agree on the merchant.
std::string TfrmSettle::ReviewMerchantID() const {
  return settings_->HostInitSettlement ? FromQString(Control<QComboBox>("cmbTimeMerchantID")->currentText())
                                       : MerchantID();
}

bool TfrmSettle::CheckPageActive() const { return pages_->currentIndex() == static_cast<int>(TSettlePage::Check); }

void TfrmSettle::ShowValidationError(const std::string& message, QWidget* box) {
  // The flag must be up before the prompt opens and stay up until setFocus is done, since both
  // move the focus and can reach FormatAmount.
  validating_ = true;
  CurrentPrompt()->Ask({TPromptIcon::Information, TPromptButtons::Ok, "Validation Error", message});
  if (box != nullptr) box->setFocus();
  validating_ = false;
}

bool TfrmSettle::ValidateTotals() {
  // The parameter is generic because the two tables are arrays of different lengths, five rows and
  // four.
  const auto check = [this](const auto& rows) {
    for (const TCheckedBox& row : rows) {
      // A copy is checked, so the validator never alters the box. The first bad row ends the
      // check: with an empty purchase count and a wrong purchase amount, the clerk sees only
      // "Invalid Purchase Count" and lands in that box.
      std::string text = Text(row.name);
      const bool valid = row.amount ? ValidateAmountNotNegative(text) : !text.empty();
      if (valid) continue;
      ShowValidationError(row.message, Box(row.name));
      return false;
    }
    return true;
  };
  return CheckPageActive() ? check(kCheckChecks) : check(kCreditChecks);
}

// Gives true only for an approved answer. message and lines are filled by WaitForAnswerFile, and
// the callers read them after a refusal too.
bool TfrmSettle::Submit(const std::function<bool(TCCTermTrans&, std::string&)>& write, const std::string& caption,
                        int kind, std::string& message, std::vector<std::string>& lines) {
  std::string answerPath;
  {
    // The inner block ends the writer's life before the wait for the answer begins.
    TCCTermTrans writer(services_);
    // When nothing was written there is no answer to wait for; message and lines stay empty and
    // the caller takes its refusal path.
    if (!write(writer, answerPath)) return false;
  }
  bool approved = false;
  // WaitForAnswerFile wants these two as outputs, but no settlement action uses them.
  std::string avs;
  std::string cv;
  WaitForAnswerFile(answerPath, caption, approved, message, avs, cv, lines, kind, services_);
  return approved;
}

void TfrmSettle::RunAction(const std::function<void()>& action) {
  try {
    // An exception skips the rest of the action. In the settling actions ClearTotals comes last,
    // which is how the typed totals survive.
    action();
  } catch (const std::exception& error) {
    // A request that could not be written or an answer that could not be
    // read: the boxes keep what the clerk typed.
    ShowError(error.what(), kCaption);
  }
}

void TfrmSettle::btnSettleClick() {
  if (!AskYesNo("Settle and close the current batch?", kCaption)) return;
  // The totals are validated inside the chosen action, so the clerk answers the question before
  // hearing of a bad box.
  RunAction([this] { CheckPageActive() ? SettleChecks() : SettleCredit(); });
}

void TfrmSettle::SettleChecks() {
  if (!ValidateTotals()) return;
  std::string message;
  std::vector<std::string> lines;
  const bool approved = Submit(
      [this](TCCTermTrans& writer, std::string& path) {
        return writer.WriteECheckDeposit(Text("txtCheckVerCount"), Text("txtCheckVerAmount"),
                                         Text("txtCheckVoidCount"), Text("txtCheckVoidAmount"), "", "", path);
      },
      "Settlement/Deposit Request", 2, message, lines);
  if (!approved) {
    ShowWarning(BatchRefusalBox(message).text, kCaption);
    return;
  }
  ShowInformation("The Batch was successfully closed.  Check images will now be uploaded to the host.", kCaption);
  // Images go up only once the deposit is approved. A failed upload shows its own error and does
  // not stop ClearTotals, because the batch is closed by then.
  btnUploadImagesClick();
  ClearTotals();
}

void TfrmSettle::SettleCredit() {
  if (!ValidateTotals()) return;
  std::string message;
  std::vector<std::string> lines;
  const bool approved = Submit(
      [this](TCCTermTrans& writer, std::string& path) {
        return writer.WriteBalance(MerchantID(), Text("txtPurCnt"), Text("txtPurAmt"), Text("txtRetCnt"),
                                   Text("txtRetAmt"), Text("txtDebitPurCnt"), Text("txtDebitPurAmt"),
                                   Text("txtDebitRetCnt"), Text("txtDebitRetAmt"), Text("txtBatchCnt"), "", path);
      },
      "Settlement Request", 0, message, lines);
  // Parsed before the approval is looked at, so totals_ belongs to the latest answer even when
  // that is a refusal. PrintSettlementTotals reads totals_ and must come after this.
  totals_ = ParseSettlementTotals(lines);
  if (!approved) {
    ShowWarning(BatchRefusalBox(message).text, kCaption);
    return;
  }
  PrintSettlementTotals("Settlement Totals");
  ShowInformation("The Batch was successfully closed.", kCaption);
  ClearTotals();
}

void TfrmSettle::btnForceSettleClick() {
  const bool credit = pages_->currentIndex() == static_cast<int>(TSettlePage::Credit);
  if (credit) {
    if (!AskYesNo("Force the settlement and close the current batch?", kCaption)) return;
    if (!EFSNetCredit(*settings_)) RunAction([this] { ForceCredit(); });
    return;
  }
  // Pages other than Credit come here. The Check category keeps Force disabled, so in practice
  // this is the Gift page.
  if (!AskYesNo("Force the Gift Card settlement and close the current batch?", kCaption)) return;
  RunAction([this] { ForceGift(); });
}

// Sends the merchant ID and no totals, so the typed boxes are not validated first.
void TfrmSettle::ForceCredit() {
  std::string message;
  std::vector<std::string> lines;
  const bool approved = Submit(
      [this](TCCTermTrans& writer, std::string& path) { return writer.WriteForceBalance(MerchantID(), "", path); },
      "Force Settlement Request", 0, message, lines);
  totals_ = ParseSettlementTotals(lines);
  if (!approved) {
    ShowWarning(BatchRefusalBox(message, "Force Settlement Declined.").text, kCaption);
    return;
  }
  PrintSettlementTotals("Settlement Totals");
  ShowInformation("The current Batch was successfully closed.", kCaption);
  ClearTotals();
}

// The answer brings no totals to show: totals_ stays as it was and success gives only a message.
void TfrmSettle::ForceGift() {
  std::string message;
  std::vector<std::string> lines;
  const bool approved = Submit(
      [](TCCTermTrans& writer, std::string& path) { return writer.WriteGiftBatchClose("", "CLOSEOUT", path); },
      "Gift Card Force Settlement Request", 0, message, lines);
  if (!approved) {
    ShowWarning(BatchRefusalBox(message).text, kCaption);
    return;
  }
  ShowInformation("The Gift Card Batch was successfully closed.", kCaption);
  ClearTotals();
}

void TfrmSettle::btnReviewClick() {
  RunAction([this] {
    // Read once and captured, so the request and the display of its answer follow the same form.
    // For EFSNet the batch total arrives in message; otherwise the totals come in lines and go
    // through totals_.
    const bool efsnet = EFSNetCredit(*settings_);
    std::string message;
    std::vector<std::string> lines;
    const bool approved = Submit(
        [this, efsnet](TCCTermTrans& writer, std::string& path) {
          return efsnet ? writer.WriteTotalsReview("", "", "LastActivityPeriod", path)
                        : writer.WriteTotalsReview(ReviewMerchantID(), "", "", path);
        },
        "Review Balance Totals Request", 0, message, lines);
    totals_ = ParseSettlementTotals(lines);
    if (!approved) {
      ShowWarning(ReviewRefusalBox(message).text, kCaption);
    } else if (efsnet) {
      PrintBatchTotal("Settlement Totals Review", message);
    } else {
      PrintSettlementTotals("Settlement Totals Review");
    }
  });
}

void TfrmSettle::btnExitClick() { close(); }

void TfrmSettle::PrintSettlementTotals(const std::string& title) {
  // Both parts are made from the same merchant and the same totals_, so the calling action must
  // have parsed its answer already.
  std::vector<std::string> lines = SettlementTotalsLines(title, totals_, ReviewMerchantID());
  // Beside the host's totals, the store's approvals of the batch they lacked.
  for (std::string& line : HostTotalLacksReviewLines(ReviewMerchantID(), totals_[1])) lines.push_back(std::move(line));
  ShowDetailText(lines, title);
}

void TfrmSettle::PrintBatchTotal(const std::string& title, const std::string& batchTotal) {
  // The time passed on is that of the display, not one taken from the answer.
  ShowDetailText(BatchTotalLines(title, batchTotal, LocalNow()), title);
}

void TfrmSettle::ClearTotals() {
  // setText raises no focus event, so FormatAmount does not run and txtRetAmt shows exactly "0"
  // and not "0.00".
  for (const auto& [name, value] : kClearedBoxes) Box(name)->setText(value);
}

// Serves the button as well as the end of SettleChecks. winId() supplies the native window handle
// that the device call takes.
void TfrmSettle::btnUploadImagesClick() {
  TCheckImagerDevice imager;
  if (imager.CheckImager_UploadImages(static_cast<TDeviceWindow>(winId()))) {
    ShowInformation("Image Upload Completed Successfully", "Quorlen Server");
  } else {
    ShowError("Error: " + imager.CheckImager_GetResultMessage(), kCaption);
  }
  // Counted again after success and failure alike, so the label shows what is still waiting.
  ShowImageCount();
}

void TfrmSettle::ShowImageCount() { Control<QLabel>("lblImageCount")->setText(QString::number(CountImagesReady())); }

void ShowSettleDialog() {
  // Declared outside the try block so that the form lives on until exec(). When the constructor
  // throws, the pointer stays null and the return in the handler keeps it from being used.
  std::unique_ptr<TfrmSettle> form;
  try {
    form = std::make_unique<TfrmSettle>();
  } catch (const std::exception& error) {
    // The merchant query could not be written: no dialog to settle with.
    ShowError(error.what(), kCaption);
    return;
  }
  CenterOnScreen(form.get());
  form->exec();
}

}  // namespace quorlen

/*
 * Lets the user pick one of the offered updates in a modal dialog. SelectUpdate builds the dialog,
 * fills it from the definitions and runs it; the update button stores the file name of the
 * selected row in SelectedFile and accepts, and SelectUpdate then hands that name to its caller.
 * The column table, the column indices and the order of the texts in Fill describe the same four
 * columns and must change together.
 */
#include "tools/maintenance/forms/Fupdatechooser.h"

#include <QFrame>
#include <algorithm>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "platform/prompt.h"
#include "tools/maintenance/definition_file.h"

namespace quorlen {

namespace {

// One column of the list: its heading and its starting width in pixels.
struct TColumn {
  const char* caption;
  int width;  // 0: the rest of the list's width
};

// The three fixed widths add up to 451 pixels of a dialog 565 wide; margins and frames come off
// the rest before "File Size" gets it.
constexpr TColumn kColumns[] = {{"Version", 55}, {"Description", 275}, {"File Name", 121}, {"File Size", 0}};
// Positions in kColumns. btnUpdateClick reads the file name by kFileName, so a reordered table
// needs new values here.
constexpr int kDescription = 1;
constexpr int kFileName = 2;
// Limits in pixels for the width the user can drag the description column to.
constexpr int kDescriptionMin = 200;
constexpr int kDescriptionMax = 800;

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Quorlen - Update");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(565, 321);

  auto* GroupBox1 = Named(new QGroupBox(this), "GroupBox1");
  lblUpdates_ = Named(new QLabel(GroupBox1), "lblUpdates");
  ListView1_ = Named(new QTreeWidget(GroupBox1), "ListView1");
  ListView1_->setRootIsDecorated(false);
  ListView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1_->setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList captions;
  for (const TColumn& column : kColumns) captions << column.caption;
  ListView1_->setHeaderLabels(captions);
  QHeaderView* header = ListView1_->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  // Qt would otherwise stretch the last section by itself; here the Stretch mode set in the loop
  // below decides which column fills the list.
  header->setStretchLastSection(false);
  // "File Size" takes what the three fixed columns leave, however little.
  header->setMinimumSectionSize(30);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    if (kColumns[i].width != 0) {
      header->resizeSection(i, kColumns[i].width);
    } else {
      header->setSectionResizeMode(i, QHeaderView::Stretch);
    }
  }
  // Resizing inside the handler emits sectionResized again, but the clamped size is within the
  // limits, so the second call does nothing. Dragged to 150, the column is set back to 200, and
  // the call for 200 ends it.
  connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
    if (section == kDescription && (size < kDescriptionMin || size > kDescriptionMax)) {
      header->resizeSection(section, std::clamp(size, kDescriptionMin, kDescriptionMax));
    }
  });

  auto* Label3 = Named(new QLabel("General Update Notes:", GroupBox1), "Label3");
  auto* Bevel1 = Named(new QFrame(GroupBox1), "Bevel1");
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  mmoNotes_ = Named(new QPlainTextEdit(Bevel1), "mmoNotes");
  mmoNotes_->setReadOnly(true);
  mmoNotes_->setFrameShape(QFrame::NoFrame);
  // Keeps the notes out of the tab order, so the keyboard moves between the list and the buttons.
  mmoNotes_->setFocusPolicy(Qt::NoFocus);
  mmoNotes_->setBackgroundRole(QPalette::Button);
  QPalette notesPalette = mmoNotes_->palette();
  // A text edit paints its background with the Base colour; giving it the button colour makes the
  // notes look like part of the dialog rather than a field to type in.
  notesPalette.setColor(QPalette::Base, notesPalette.color(QPalette::Button));
  mmoNotes_->setPalette(notesPalette);
  MakeBold(mmoNotes_);
  auto* bevelLayout = new QVBoxLayout(Bevel1);
  bevelLayout->setContentsMargins(2, 2, 2, 2);
  bevelLayout->addWidget(mmoNotes_);

  auto* groupLayout = new QVBoxLayout(GroupBox1);
  groupLayout->setContentsMargins(6, 6, 6, 6);
  groupLayout->addWidget(lblUpdates_);
  // Spare height is shared three parts to the list and two to the notes.
  groupLayout->addWidget(ListView1_, 3);
  groupLayout->addWidget(Label3);
  groupLayout->addWidget(Bevel1, 2);

  auto* btnUpdate = Named(new QPushButton("&Update Now", this), "btnUpdate");
  auto* btnClose = Named(new QPushButton("&Cancel", this), "btnClose");
  btnUpdate->setDefault(true);
  connect(btnUpdate, &QPushButton::clicked, this, &TfrmMain::btnUpdateClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnUpdate);
  buttons->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(GroupBox1);
  layout->addLayout(buttons);
  CenterOnScreen(this);
}

// Replaces whatever the list held, so it can be called again with other definitions.
void TfrmMain::Fill(const DefinitionFile& definitions) {
  lblUpdates_->setText(ToQString("Avaliable Updates to Version " + definitions.InstalledVersion +
                                              " - Select the Update to Install"));
  ListView1_->clear();
  for (int i = 0; i < definitions.Count; ++i) {
    auto* row = new QTreeWidgetItem(ListView1_);
    // Same order as kColumns: the position in this array is the column the text goes to.
    const std::string texts[] = {definitions.GetVersion(i), definitions.GetDescription(i),
                                 definitions.GetFileName(i), definitions.GetFileSize(i)};
    for (int column = 0; column < static_cast<int>(std::size(texts)); ++column) {
      row->setText(column, ToQString(texts[column]));
    }
  }
  // Selects the first update, so "&Update Now" works without a click in the list. With no updates
  // nothing is selected, and btnUpdateClick asks for a choice instead of accepting.
  if (ListView1_->topLevelItemCount() > 0) ListView1_->setCurrentItem(ListView1_->topLevelItem(0));
  mmoNotes_->setPlainText(ToQString(definitions.Notes));
}

void TfrmMain::btnUpdateClick() {
  const QList<QTreeWidgetItem*> selected = ListView1_->selectedItems();
  if (selected.isEmpty()) {
    ShowInformation("Please select an update option", "Quorlen - Updaes");
    return;
  }
  // Must be set before accept(), which ends the exec() in SelectUpdate that reads it next.
  SelectedFile = FromQString(selected.front()->text(kFileName));
  accept();
}

// On Cancel or a closed window `fileName` keeps the value the caller gave it.
bool TfrmMain::SelectUpdate(const DefinitionFile& definitions, std::string& fileName) {
  TfrmMain chooser;
  chooser.Fill(definitions);
  if (chooser.exec() != QDialog::Accepted) return false;
  fileName = chooser.SelectedFile;
  return true;
}

}  // namespace quorlen

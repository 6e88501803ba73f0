// QVUpgrade's whole run, offscreen, against the simulated update web server:
// the installation check, the definition file, the chooser, the update
// download with its progress and Cancel, the signature check and the open
// action (a recorder here).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/system/ou_reg.h"
#include "platform/system_root.h"
#include "tests/common/forms/form_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/build_dir.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"
#include "tests/tools/maintenance/update_server_peer.h"
#include "tools/maintenance/forms/Fcheckforupdates.h"
#include "tools/maintenance/forms/Fupdatechooser.h"

namespace quorlen {
namespace {

using testing::UpdateServer;

// The installed 6.1.2 is offered two 6.1.3 files of its line, one without a
// signature, and the 7.0.0 upgrade with files that are missing or badly named;
// the current release's section is never offered.
constexpr const char* kOffer =
    "[GENERAL]\r\nCURRENT_VERSION=6.2\r\n"
    "[VERSION6]\r\nVERSION=6.1.3\r\nMAJOR_UPGRADE_VERSION=7\r\nUPGRADE_COMMENTS=Fixes for 6.1\r\n"
    "FILE1_FILENAME=QVUpdate613.bin\r\nFILE1_DESCRIPTION=Quorlen 6.1.3 update\r\nFILE1_SIZE=6 KB\r\n"
    "FILE2_FILENAME=QVBadSig.bin\r\nFILE2_DESCRIPTION=Badly signed\r\nFILE2_SIZE=3 KB\r\n"
    "FILE3_FILENAME=QVNoSig.bin\r\nFILE3_DESCRIPTION=Not signed\r\nFILE3_SIZE=3 KB\r\n"
    "[VERSION7]\r\nVERSION=7.0.0\r\nMAJOR_UPGRADE_VERSION=NONE\r\nUPGRADE_COMMENTS=The new major version\r\n"
    "FILE1_FILENAME=QVGone.bin\r\nFILE1_DESCRIPTION=Not on the server\r\nFILE1_SIZE=12 MB\r\n"
    "FILE2_FILENAME=../QVUpdate613.bin\r\nFILE2_DESCRIPTION=Outside\r\nFILE2_SIZE=6 KB\r\n"
    "FILE3_FILENAME=sub/QVUpdate613.bin\r\nFILE3_DESCRIPTION=Below\r\nFILE3_SIZE=6 KB\r\n"
    "[VERSION6.2]\r\nVERSION=6.2.0\r\nUPGRADE_COMMENTS=Current\r\nFILE1_FILENAME=QVCurrent.bin\r\n";
// Names the very version Install() sets and no upgrade, so there is nothing to offer.
constexpr const char* kNothingNew = "[VERSION6]\r\nVERSION=6.1.2\r\nMAJOR_UPGRADE_VERSION=NONE\r\n";
// The path as the server records it; put behind the server's location it is also the address the
// error message shows.
constexpr const char* kDefinitionRequest = "/qvupdate/QVUpgradeInfo.upd";
// The update sent in pieces with a pause after each: the form is looked at
// while the transfer is under way, whatever the machine's speed.
constexpr const char* kSlowUpdate = R"({"slow": {"QVUpdate613.bin": {"piece": 300, "pause": 0.03}}})";

// Saves a picture of the window when QUORLEN_SCREENSHOTS names a folder, and does nothing
// otherwise. The result of saving is not checked, so a picture that cannot be written fails no
// test.
void Screenshot(QWidget& window, const char* name) {
  if (const char* folder = std::getenv("QUORLEN_SCREENSHOTS")) {
    window.grab().save(QString("%1/%2.png").arg(folder, name));
  }
}

// The tests hold no pointer to the chooser, so it is looked for among the application's top-level
// windows. One that has been closed but not yet destroyed is passed over by its visibility; null
// means that none is showing.
TfrmMain* OpenChooser() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* chooser = qobject_cast<TfrmMain*>(widget); chooser != nullptr && chooser->isVisible()) return chooser;
  }
  return nullptr;
}

QTreeWidget* List(TfrmMain& chooser) { return chooser.findChild<QTreeWidget*>("ListView1"); }

// Picks the row of a file name and presses "&Update Now".
std::function<void(TfrmMain&)> Choose(const std::string& fileName) {
  // Column 2 holds the file name exactly as the definition file gave it, path parts included. The
  // row has to be current before the click, since the button acts on the chosen row.
  return [fileName](TfrmMain& chooser) {
    const auto rows = List(chooser)->findItems(QString::fromStdString(fileName), Qt::MatchExactly, 2);
    ASSERT_EQ(rows.size(), 1) << fileName;
    List(chooser)->setCurrentItem(rows.front());
    chooser.findChild<QPushButton*>("btnUpdate")->click();
  };
}

// What the form showed at one look during the download: the status text and the progress bar's
// value.
struct Sight {
  std::string status;
  int position = 0;
};

// Runs the real form in a temporary root. A test calls Install() for the registry values and
// Serve() for the web server, then Run(), which drives the event loop and plays the user through
// its two callbacks. Afterwards the test compares the boxes shown, the requests the server
// received and the paths handed to the open action. The form outlives Run(), so its run folder and
// window can still be examined.
class QVUpgradeTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    testing::QtTestApp();
    // The runs' temporary folder lies in the root; the next root is made where the previous ones were.
    if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
    // The run's own folder is made below TMPDIR, so pointing that into the root lets the tests
    // find it there.
    const std::string tmp = root_.Path() + "/tmp";
    ForceDirectories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Empty programs are enough: the installation check wants them present, and version 6.1.2 is
    // taken from the registry without searching their bytes.
    root_.Write("bin/QorlnSrv", "");
    root_.Write("bin/Quorlen", "");
    // This folder is both the INSTALLDIR that Install() sets and the fallback used when that value
    // is empty.
    ForceDirectories(root_.File("Quorlen"));
  }

  void TearDown() override {
    // An unset TMPDIR is kept apart from an empty one, so the environment ends up as it was before
    // the test.
    if (previousTmp_) {
      ::setenv("TMPDIR", previousTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    TempRootTest::TearDown();
  }

  void SetProductValue(const std::string& name, const std::string& value) {
    TOUReg reg;
    reg.SetKey("SOFTWARE\\Quorlen");
    ASSERT_TRUE(reg.OpenKey(true));
    reg.WriteString(name, value);
  }

  // An installation of 6.1.2 that trusts the test CA and the update files' signer.
  void Install() {
    // These values replace what an earlier case of the same test changed, such as an emptied
    // public key, which is why the loops call Install() again for each case.
    SetProductValue("INSTALLDIR", root_.File("Quorlen"));
    SetProductValue("Version", "6.1.2");
    SetProductValue("UpdateCABundle", testing::TestCaBundle());
    std::string pem;
    ASSERT_TRUE(ReadWholeFile(UpdateServer::FixedFile("signing.pub"), pem));
    // Takes the second line of the PEM file, the text between its first and second line break,
    // because the registry value holds the key's body without the BEGIN and END lines. This works
    // for a key whose body fits on one line.
    const std::size_t begin = pem.find('\n') + 1;
    SetProductValue("UpdatePublicKey", pem.substr(begin, pem.find('\n', begin) - begin));
  }

  // Starts the update server offering `definitions` and points the installation at it.
  void Serve(const std::string& definitions, const std::string& script = "{}", bool unknownCa = false) {
    // Replaces any server still held. The location is stored further down because the port is
    // known once the server has started.
    server_.emplace(root_.File("peer"), script, unknownCa);
    ASSERT_NE(server_->Port(), 0);
    // Empty definitions offer nothing, so the request for the definition file is answered with
    // status 404.
    if (!definitions.empty()) server_->Offer(definitions);
    SetProductValue("UpdateLocation", server_->Location());
  }

  // Runs the checker until it ends, or until a box is shown when `untilBox`,
  // calling `atChooser` once the chooser shows and `downloading` on every
  // turn of the loop while the download's Cancel button shows.
  void Run(const std::function<void(TfrmMain&)>& atChooser = {},
           const std::function<void(TfrmCheckForUpdates&)>& downloading = {}, bool untilBox = false) {
    // Each run gets a new form, and the one before it is destroyed. The open action is a recorder:
    // it notes the path before returning `openable_`, so an attempt that fails is noted as well.
    form_.emplace(
        [this](const std::string& path) {
          opened_.push_back(path);
          return openable_;
        },
        programFolder_.empty() ? root_.File("bin") : programFolder_);
    TfrmCheckForUpdates& form = *form_;
    // The looks are cleared for each run, but `opened_` is not; a test that opens something in one
    // case has to clear it before the next.
    sights_.clear();
    bool chooserSeen = false;
    // A timer goes on firing inside a nested event loop, so the chooser and the download are
    // noticed even while the form is waiting in one.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (TfrmMain* chooser = OpenChooser(); chooser != nullptr && !chooserSeen) {
        // Set before the callback: its clicks may process events and bring the timer back here,
        // and the chooser would then be handled twice.
        chooserSeen = true;
        if (atChooser) atChooser(*chooser);
      }
      auto* cancel = form.findChild<QPushButton*>("btnCancel");
      if (form.isVisible() && cancel->isVisible()) {
        // The look is stored before the callback runs, so `downloading` can rely on `sights_`
        // having a last element.
        sights_.push_back({form.findChild<QLabel*>("lblStatus")->text().toStdString(),
                           form.findChild<QProgressBar*>("ProgressBar")->value()});
        if (downloading) downloading(form);
      }
    });
    // Polling starts before the form is shown, so that nothing it shows early is missed.
    poll.start();
    form.show();
    QElapsedTimer clock;
    clock.start();
    // Ends with the form, with the first box if `untilBox` is set, or after 30 seconds. Running
    // out of time is no failure by itself; it shows in what the test checks afterwards.
    while (!form.Ended() && !(untilBox && !prompts_->Shown().empty()) && clock.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      // The short sleep keeps the loop from using a whole processor while the server pauses.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    poll.stop();
  }

  std::vector<std::string> Texts() const { return prompts_->Texts(); }
  // Without a server the list is empty, so a test may ask whether or not one was started.
  std::vector<std::string> Requests() const { return server_ ? server_->Requests() : std::vector<std::string>{}; }
  // Reads the form's run folder, so it may be used once Run() has made the form, including from
  // within its callbacks.
  std::string RunFile(const std::string& name) const { return JoinPath(form_->Check().RunFolder(), name); }

  // Stands in for the user at message boxes: it records each box shown and gives the answers
  // queued beforehand.
  testing::PromptScript prompts_;
  // Optional, so that a loop can stop one case's server before the next case starts its own.
  std::optional<UpdateServer> server_;
  std::optional<TfrmCheckForUpdates> form_;
  std::vector<std::string> opened_;
  bool openable_ = true;  // false: no program to open the update with (no xdg-open)
  std::string programFolder_;  // where the programs are looked for; empty: bin/ of the root
  std::vector<Sight> sights_;
  std::optional<std::string> previousTmp_;
};

// The server program alone is removed and bin/Quorlen stays, so one missing program is enough to
// fail the check. The empty request list shows that the check comes before any contact with the
// server.
TEST_F(QVUpgradeTest, WithoutTheServerProgramNothingIsAsked) {
  Install();
  Serve(kOffer);
  ::unlink(root_.File("bin/QorlnSrv").c_str());
  Run();
  EXPECT_TRUE(form_->Ended());
  EXPECT_EQ(Texts(), std::vector<std::string>{"A valid Quorlen installation was not detected."});
  EXPECT_EQ(prompts_->Shown().front().caption, "Quorlen Update");
  EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Warning);
  EXPECT_TRUE(Requests().empty());
}

// The installation check passes with the fallback folder, which the request for the definition
// file proves: the run got as far as the server.
TEST_F(QVUpgradeTest, AnEmptyInstallDirUsesTheFallbackFolder) {
  Install();
  SetProductValue("INSTALLDIR", "");
  Serve(kNothingNew);
  Run();
  EXPECT_EQ(Texts(), std::vector<std::string>{"No new updates availabe for version 6.1.2"});
  EXPECT_EQ(Requests(), std::vector<std::string>{kDefinitionRequest});
}

// Install() is left out, so the registry has no product key. The form does not end after this
// error, and Run() therefore has to stop at the box instead of waiting out its time limit.
TEST_F(QVUpgradeTest, AMissingProductKeyStopsTheRunAndTheWindowStays) {
  Run({}, {}, true);
  ASSERT_EQ(Texts(), std::vector<std::string>{"Insufficient Criteria: ReadString"});
  // One more turn of events gives the form the chance to close after the box, which it must not
  // take.
  QApplication::processEvents();
  EXPECT_FALSE(form_->Ended());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->findChild<QLabel*>("lblCaption")->text(), "Checking for Quorlen Updates...");
  form_->close();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(QVUpgradeTest, TheDefinitionFileComesOnlyOverVerifiedHttps) {
  // The message names the address tried and why it failed.
  const struct {
    const char* name;
    const char* definitions;
    bool unknownCa;
    const char* scheme;
    const char* reason;
  } cases[] = {{"not there", "", false, "https", "Reason: the server answered with HTTP status 404"},
               {"unknown CA", kOffer, true, "https", "Reason: SSL certificate problem"},
               {"plain http", kOffer, false, "http", "Reason: the update location is not an https:// address"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_->ClearShown();
    Install();
    Serve(c.definitions, "{}", c.unknownCa);
    SetProductValue("UpdateLocation", server_->Location(c.scheme));
    Run();
    ASSERT_EQ(Texts().size(), 1u);
    const std::string text = Texts().front();
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the message and the address.
    EXPECT_EQ(text.rfind("Unable to retrieve update information\n\nAddress: " + server_->Location(c.scheme) +
                             kDefinitionRequest + "\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // A failed fetch leaves no temporary file behind.
    EXPECT_FALSE(FileExists(RunFile("qvupd.tmp")));
    // The plain address is turned down before connecting, so the server sees no request at all.
    if (std::string(c.scheme) == "http") {
      EXPECT_TRUE(Requests().empty());
    }
    server_.reset();
  }
}

TEST_F(QVUpgradeTest, NothingNewNamesTheInstalledVersion) {
  // An empty version is no error: the message then ends right after "version ".
  for (const char* version : {"6.1.2", ""}) {
    prompts_->ClearShown();
    Install();
    SetProductValue("Version", version);
    Serve(kNothingNew);
    Run();
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string("No new updates availabe for version ") + version});
    EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Information);
    // The fetched file is gone once it has been read.
    EXPECT_FALSE(FileExists(RunFile("qvupd.tmp")));
    // The run's folder outlives the definition file that was fetched into it.
    EXPECT_TRUE(DirectoryExists(form_->Check().RunFolder()));
    server_.reset();
  }
}

// Files are listed by section and, within one, by number. Names with path parts are listed like
// the others and are refused when chosen, as ANameThatLeavesItsFolderIsNeverFetched shows;
// QVCurrent.bin is absent because its section is the current release's.
TEST_F(QVUpgradeTest, TheChooserOffersTheNewerUpdatesInOrder) {
  Install();
  Serve(kOffer);
  std::vector<std::vector<std::string>> rows;
  std::string heading, notes;
  bool firstSelected = false;
  Run([&](TfrmMain& chooser) {
    // The definition file has been read and deleted by the time the chooser shows.
    EXPECT_FALSE(FileExists(RunFile("qvupd.tmp")));
    heading = chooser.findChild<QLabel*>("lblUpdates")->text().toStdString();
    notes = chooser.findChild<QPlainTextEdit*>("mmoNotes")->toPlainText().toStdString();
    QTreeWidget* list = List(chooser);
    // Texts are copied while the chooser is open, because its widgets cannot be counted on once
    // Run() has returned.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::vector<std::string> row;
      for (int column = 0; column < 4; ++column) row.push_back(list->topLevelItem(i)->text(column).toStdString());
      rows.push_back(row);
    }
    firstSelected = list->topLevelItemCount() > 0 && list->topLevelItem(0)->isSelected();
    EXPECT_EQ(list->columnWidth(0), 55);
    EXPECT_EQ(list->columnWidth(1), 275);
    EXPECT_EQ(list->columnWidth(2), 121);
    Screenshot(chooser, "qvupgrade-chooser");
    Screenshot(*form_, "qvupgrade-checking");
    EXPECT_EQ(testing::WindowsTextsOf(chooser), std::vector<std::string>{});
    EXPECT_EQ(testing::WindowsTextsOf(*form_), std::vector<std::string>{});
    chooser.findChild<QPushButton*>("btnClose")->click();
  });
  EXPECT_EQ(heading, "Avaliable Updates to Version 6.1.2 - Select the Update to Install");
  const std::vector<std::vector<std::string>> expected = {
      {"6.1.3", "Quorlen 6.1.3 update", "QVUpdate613.bin", "6 KB"},
      {"6.1.3", "Badly signed", "QVBadSig.bin", "3 KB"},
      {"6.1.3", "Not signed", "QVNoSig.bin", "3 KB"},
      {"7.0.0", "Not on the server", "QVGone.bin", "12 MB"},
      {"7.0.0", "Outside", "../QVUpdate613.bin", "6 KB"},
      {"7.0.0", "Below", "sub/QVUpdate613.bin", "6 KB"}};
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(firstSelected);
  EXPECT_EQ(notes, "6.1.3 - Fixes for 6.1\n7.0.0 - The new major version");
  // Cancel ends the run without a word.
  EXPECT_TRUE(form_->Ended());
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(opened_.empty());
  // One request in all: closing the chooser fetches no update.
  EXPECT_EQ(Requests(), std::vector<std::string>{kDefinitionRequest});
}

TEST_F(QVUpgradeTest, UpdateNowWithoutASelectionKeepsTheChooserOpen) {
  Install();
  Serve(kOffer);
  bool stillOpen = false;
  Run([&](TfrmMain& chooser) {
    // Clearing the selection leaves Qt's current row in place, so this also shows that a current
    // row that is not selected does not count as a choice.
    List(chooser)->clearSelection();
    chooser.findChild<QPushButton*>("btnUpdate")->click();
    stillOpen = chooser.isVisible();
    // Closes the chooser after the refused click, so that the run can end.
    chooser.findChild<QPushButton*>("btnClose")->click();
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(Texts(), std::vector<std::string>{"Please select an update option"});
  EXPECT_EQ(prompts_->Shown().front().caption, "Quorlen - Updaes");
  EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Information);
  EXPECT_TRUE(opened_.empty());
}

// Follows a good update through to the end: fetch the file, fetch its signature, verify, and hand
// the file over once. The comparison with the server's copy shows that the bytes arrived whole.
TEST_F(QVUpgradeTest, AVerifiedUpdateIsOpenedOnceFromTheRunsOwnFolder) {
  Install();
  // At 300 bytes a piece, the 5.85 KB take about 20 pieces with 0.03 seconds between them, which
  // leaves the 5 ms timer many looks at the transfer.
  Serve(kOffer, kSlowUpdate);
  Run(Choose("QVUpdate613.bin"));
  EXPECT_TRUE(Texts().empty());
  ASSERT_EQ(opened_, std::vector<std::string>{RunFile("QVUpdate613.bin")});
  std::string got, sent;
  ASSERT_TRUE(ReadWholeFile(opened_.front(), got));
  ASSERT_TRUE(ReadWholeFile(UpdateServer::FixedFile("QVUpdate613.bin"), sent));
  EXPECT_EQ(got, sent);
  // Private to its owner (the setgid bit of the root's folders may come
  // along), below the temporary folder, and never executable.
  struct stat folder, file;
  ASSERT_EQ(::stat(form_->Check().RunFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(form_->Check().RunFolder().rfind(root_.Path() + "/tmp/", 0), 0u);
  ASSERT_EQ(::stat(opened_.front().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0111, 0u);
  // The signature is deleted after use, while the update stays for the program that opens it.
  EXPECT_FALSE(FileExists(RunFile("QVUpdate613.bin.sig")));
  // The order matters: the signature is asked for after the update has arrived, which the cancel
  // test builds on.
  EXPECT_EQ(Requests(), (std::vector<std::string>{kDefinitionRequest, "/qvupdate/QVUpdate613.bin",
                                                  "/qvupdate/QVUpdate613.bin.sig"}));
  // The progress showed the total. The form is looked at between events, so
  // the text of the last piece may come and go unseen: after a pause there is
  // always a look at a text that holds it.
  const auto withTotal = std::find_if(sights_.begin(), sights_.end(), [](const Sight& sight) {
    const std::size_t of = sight.status.find(" of ");
    // The whole rest of the text has to match. The total comes from the transfer, not from the
    // definition file, whose size for this update reads "6 KB".
    return of != std::string::npos && sight.status.substr(of) == " of 5.85 KB";
  });
  EXPECT_NE(withTotal, sights_.end()) << (sights_.empty() ? std::string("nothing seen") : sights_.back().status);
}

TEST_F(QVUpgradeTest, AnUpdateNothingCanOpenIsNamedWithItsFolder) {
  Install();
  Serve(kOffer);
  // The recorder still notes the path but reports that nothing could open it, so the attempt and
  // the message can both be checked.
  openable_ = false;
  Run(Choose("QVUpdate613.bin"));
  ASSERT_EQ(opened_, std::vector<std::string>{RunFile("QVUpdate613.bin")});
  ASSERT_EQ(Texts(), std::vector<std::string>{
                         "The update was downloaded and verified, but no program could open it (xdg-open, of the "
                         "package xdg-utils, is not installed).  The update is QVUpdate613.bin in the folder " +
                         form_->Check().RunFolder() + "."});
  EXPECT_EQ(prompts_->Shown().front().caption, "Quorlen Update");
  EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Warning);
  // The file stays where the message says.
  EXPECT_TRUE(FileExists(RunFile("QVUpdate613.bin")));
}

TEST_F(QVUpgradeTest, AnUnverifiedUpdateIsDeletedAndNotOpened) {
  const struct {
    const char* file;
    bool withKey;
  } cases[] = {{"QVBadSig.bin", true}, {"QVNoSig.bin", true}, {"QVUpdate613.bin", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    prompts_->ClearShown();
    Install();
    if (!c.withKey) SetProductValue("UpdatePublicKey", "");
    Serve(kOffer);
    Run(Choose(c.file));
    ASSERT_EQ(Texts(), std::vector<std::string>{"The update file could not be verified."});
    EXPECT_EQ(prompts_->Shown().front().caption, "Quorlen Update");
    EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Warning);
    // The file had been downloaded before it failed the check, so its absence means that it was
    // deleted.
    EXPECT_FALSE(FileExists(RunFile(c.file)));
    EXPECT_TRUE(opened_.empty());
    server_.reset();
  }
}

// The definition file lists QVGone.bin, but the server has no such file. The message is the one
// for a failed download, not for a failed verification, and nothing is left under the name.
TEST_F(QVUpgradeTest, AnUpdateNotOnTheServerIsAnError) {
  Install();
  Serve(kOffer);
  Run(Choose("QVGone.bin"));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Error downloading update file."});
  EXPECT_EQ(prompts_->Shown().front().icon, TPromptIcon::Warning);
  EXPECT_FALSE(FileExists(RunFile("QVGone.bin")));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(QVUpgradeTest, ANameThatLeavesItsFolderIsNeverFetched) {
  for (const char* name : {"../QVUpdate613.bin", "sub/QVUpdate613.bin"}) {
    SCOPED_TRACE(name);
    prompts_->ClearShown();
    Install();
    Serve(kOffer);
    Run(Choose(name));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error downloading update file."});
    // The definition file is the one thing requested, so the name is refused before the server is
    // asked for the update.
    EXPECT_EQ(Requests(), std::vector<std::string>{kDefinitionRequest});
    // From a run folder directly below tmp, "../QVUpdate613.bin" would land here.
    EXPECT_FALSE(FileExists(root_.Path() + "/tmp/QVUpdate613.bin"));
    EXPECT_TRUE(opened_.empty());
    server_.reset();
  }
}

// Cancel once the bar has moved: No goes on to the end; Yes, or closing the
// window, stops the transfer before the signature is asked for, silently.
TEST_F(QVUpgradeTest, CancelDuringASlowDownload) {
  const struct {
    const char* name;
    bool closeWindow;
    TPromptAnswer answer;
    bool opened;
  } cases[] = {{"Cancel, No", false, TPromptAnswer::No, true},
               {"Cancel, Yes", false, TPromptAnswer::Yes, false},
               {"window closed", true, TPromptAnswer::Yes, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_->ClearShown();
    // The first case opens the update, and Run() keeps that entry; without clearing it the later
    // cases would seem to have opened one.
    opened_.clear();
    Install();
    Serve(kOffer, kSlowUpdate);
    // Queued before the run because the question comes up during the click on Cancel and needs its
    // answer at once.
    prompts_->QueueAnswer(c.answer);
    bool acted = false;
    Run(Choose("QVUpdate613.bin"), [&](TfrmCheckForUpdates& form) {
      // Waits until the bar has moved, so the cancel falls inside the transfer, and then acts
      // once. `acted` is set before the click because the question may process events and lead
      // back here.
      if (acted || sights_.back().position == 0) return;
      acted = true;
      Screenshot(form, "qvupgrade-downloading");
      if (c.closeWindow) {
        form.close();
      } else {
        form.findChild<QPushButton*>("btnCancel")->click();
      }
    });
    // Without this, a download that finished before the callback could act would pass the "No"
    // case without testing it.
    EXPECT_TRUE(acted);
    EXPECT_TRUE(form_->Ended());
    // Closing the window asks nothing, so its queued answer goes unused and no box may appear.
    EXPECT_EQ(Texts(), c.closeWindow ? std::vector<std::string>{}
                                     : std::vector<std::string>{"Cancel the file download?"});
    if (!c.closeWindow) { EXPECT_EQ(prompts_->Shown().front().caption, "Quorlen Update"); }
    if (c.opened) {
      EXPECT_EQ(opened_, std::vector<std::string>{RunFile("QVUpdate613.bin")});
    } else {
      EXPECT_TRUE(opened_.empty());
      // A last position below 100 shows that the transfer broke off early; the two requests are
      // the definition file and the update, with none for the signature.
      EXPECT_LT(sights_.back().position, 100);
      EXPECT_EQ(Requests().size(), 2u);
    }
    server_.reset();
  }
}

TEST_F(QVUpgradeTest, WithoutATotalTheReceivedSizeShowsAlone) {
  Install();
  // The server leaves out the length of the update, so the form has no total to measure progress
  // against.
  Serve(kOffer, R"({"no_length": ["QVUpdate613.bin"], "slow": {"QVUpdate613.bin": {"piece": 1000, "pause": 0.03}}})");
  Run(Choose("QVUpdate613.bin"));
  ASSERT_EQ(opened_.size(), 1u);
  bool sawBytes = false;
  // With no total the bar stays at 0 for the whole transfer and the text has no " of " part. The
  // loop would also pass if nothing had been seen, which is why `sawBytes` has to find a size at
  // least once.
  for (const Sight& sight : sights_) {
    EXPECT_EQ(sight.status.find(" of "), std::string::npos) << sight.status;
    EXPECT_EQ(sight.position, 0);
    sawBytes = sawBytes || sight.status.find("KB") != std::string::npos;
  }
  EXPECT_TRUE(sawBytes);
}

TEST_F(QVUpgradeTest, TheBuildTreesProgramFolderIsAValidInstallation) {
  Install();
  Serve(kNothingNew);
  // Replaces the root's bin folder with the one the build filled, so its layout has to satisfy the
  // same installation check.
  programFolder_ = testing::BuildDir() + "/lib/quorlen";
  Run();
  EXPECT_EQ(Texts(), std::vector<std::string>{"No new updates availabe for version 6.1.2"});
}

// Looks in the build tree without running anything: both programs must lie in the same folder and
// be executable, which access() reports as 0.
TEST_F(QVUpgradeTest, TheProgramIsBuiltWhereTheServerStartsIt) {
  EXPECT_EQ(::access((testing::BuildDir() + "/server/shell/QVUpgrade").c_str(), X_OK), 0);
  EXPECT_EQ(::access((testing::BuildDir() + "/server/shell/QorlnSrv").c_str(), X_OK), 0);
}

}  // namespace
}  // namespace quorlen

#pragma once
// A terminal on another machine than the real server, which runs in training
// mode: the server's settings copied into its merchant's folder, and the
// terminal's own system root pointed at that folder with a receipt printer
// that prints into a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/settings/settings_helpers.h"
#include "platform/printer.h"
#include "platform/system_root.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/key_service_process.h"
#include "tests/support/real_server.h"

namespace quorlen::testing {

class TerminalOnClientTest : public RealServerTest {
 protected:
  void StartTerminalOnClient() {
    QtTestApp();
    ASSERT_TRUE(HoldKey("end to end card key"));
    StartServer();
    const std::string merchantFolder = MapPath(installation_.merchantFolder);
    const std::string dezOri = JoinPath(merchantFolder, "DezOri.INI");
    if (!FileExists(dezOri)) std::filesystem::copy_file(MapPath("C:\\TWL\\DezOri.INI"), dezOri);

    terminal_.emplace();
    terminal_->Write("Quorlen/Quorlen.ini",
                     "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + merchantFolder +
                         "\r\n[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\nRECEIPT_PRINTER=\"receipt\"\r\n");
    RearmKeyFetch();
    printers_ = terminal_->File("printers");
    ASSERT_TRUE(ForceDirectories(JoinPath(printers_, "receipt")));
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(printers_, "receipt"));
    SetPrinterIndex(-1);
  }

  void TearDown() override {
    if (terminal_) {
      SetPrinterBackend(previousBackend_);
      SetPrinterIndex(-1);
      // The terminal's root goes first, so the server's is the one looked over.
      terminal_.reset();
    }
    ResetProgramArguments();
    RealServerTest::TearDown();
  }

  std::optional<TempRoot> terminal_;
  std::string printers_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
};

}  // namespace quorlen::testing

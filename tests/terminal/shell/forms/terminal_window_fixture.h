#pragma once
// The terminal's main window for a test: made, shown and active on a page,
// and its boxes filled by name.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "terminal/shell/forms/Fterminal.h"
#include "tests/support/user_records.h"

namespace quorlen::testing {

inline std::unique_ptr<TfrmTerminal> OpenTerminal(int page) {
  auto form = std::make_unique<TfrmTerminal>();
  form->show();
  form->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->SelectPage(page);
  return form;
}

inline void SetBoxes(TfrmTerminal& form, const std::vector<std::pair<std::string, std::string>>& texts) {
  for (const auto& [box, text] : texts) {
    if (auto* edit = form.Control<QLineEdit>(box.c_str())) {
      edit->setText(QString::fromStdString(text));
    } else {
      form.Control<QComboBox>(box.c_str())->setCurrentText(QString::fromStdString(text));
    }
  }
}

}  // namespace quorlen::testing

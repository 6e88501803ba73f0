#include "platform/prompt.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_prompt.h"

namespace quorlen {
namespace {

TEST(PromptTest, ScriptedPromptRecordsBoxesAndAnswersFromItsScript) {
  testing::PromptScript script;
  script->QueueAnswer(TPromptAnswer::Yes);
  script->QueueAnswer(TPromptAnswer::Cancel);
  script->QueueAnswer(TPromptAnswer::Cancel);

  ShowWarning("Careful", "Print");
  EXPECT_TRUE(AskYesNo("Exit Quorlen Server?", "Quorlen Server"));
  // A Yes/No box cannot answer Cancel: it answers No.
  EXPECT_FALSE(AskYesNo("Again?"));
  EXPECT_EQ(AskYesNoCancel("Save?"), TPromptAnswer::Cancel);
  // Once the script is used up the default answer changes nothing.
  EXPECT_EQ(AskYesNoCancel("Save?"), TPromptAnswer::No);
  script->SetDefaultAnswer(TPromptAnswer::Yes);
  EXPECT_TRUE(AskYesNo("Continue?"));

  const auto shown = script->Shown();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].icon, TPromptIcon::Warning);
  EXPECT_EQ(shown[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(shown[0].caption, "Print");
  EXPECT_EQ(shown[0].text, "Careful");
  EXPECT_EQ(shown[1].icon, TPromptIcon::Question);
  EXPECT_EQ(shown[1].buttons, TPromptButtons::YesNo);
  EXPECT_EQ(shown[3].buttons, TPromptButtons::YesNoCancel);
}

TEST(PromptTest, CurrentPromptIsRestoredAndNeverMissing) {
  auto mine = std::make_shared<TScriptedPrompt>();
  const auto before = SetCurrentPrompt(mine);
  EXPECT_EQ(CurrentPrompt(), mine);
  EXPECT_EQ(SetCurrentPrompt(nullptr), mine);
  ASSERT_NE(CurrentPrompt(), nullptr);
  // Without a window the headless prompt answers No and does not block.
  EXPECT_FALSE(AskYesNo("Process all pending Offline transactions?", "Quorlen Server"));
  SetCurrentPrompt(before);
}

}  // namespace
}  // namespace quorlen

#include "terminal/shell/terminal_texts.h"

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

std::string NameOf(int selector, std::initializer_list<const char*> names) {
  if (selector < 0 || selector >= static_cast<int>(names.size())) return {};
  return *(names.begin() + selector);
}

}  // namespace

std::string TerminalAboutText(int creditProcessor, int giftProcessor) {
  return std::string("Quorlen Version ") + VersionFull + "\nCredit Card Processor - " +
         NameOf(creditProcessor, {"TWL", "Concord"}) + "\nGift Card Processor - " +
         NameOf(giftProcessor, {"Fennick", "Concord", "N/A"}) +
         "\n\nThe clerk's terminal of the Quorlen payment system." + "\nQuorlen for Linux";
}

std::string TransactionTitleOf(const std::string& caption, int tag) {
  const std::string title = RemoveCharacter(caption, '&');
  return tag == 1 ? "Gift Card " + title : title;
}

}  // namespace quorlen

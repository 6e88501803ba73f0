/*
 * Builds two display strings from the values passed in and keeps no state of its own.
 */
#include "terminal/shell/terminal_texts.h"

#include "common/base/processor_names.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"

namespace quorlen {

std::string TerminalAboutText(int creditProcessor, int giftProcessor) {
  return std::string("Quorlen Version ") + VersionFull + "\nCredit Card Processor - " +
         CreditCardProcessorName(creditProcessor) + "\nGift Card Processor - " +
         GiftCardProcessorName(giftProcessor) +
         "\n\nThe clerk's terminal of the Quorlen payment system." + "\nQuorlen for Linux";
}

std::string TransactionTitleOf(const std::string& caption, int tag) {
  // The '&' is taken out first: "&Return" becomes "Gift Card Return" for tag 1 and "Return" for
  // another tag.
  const std::string title = RemoveCharacter(caption, '&');
  return tag == 1 ? "Gift Card " + title : title;
}

}  // namespace quorlen

/*
 * Holds whole card numbers by box name beside the masks shown for them. Keep stores a pair,
 * Resolve swaps a mask back for its number, and Changed drops the pair once the box shows
 * something else.
 */
#include "terminal/shell/kept_cards.h"

#include <algorithm>

#include "common/base/text_helpers.h"

namespace quorlen {

namespace {

void WipeKeptCard(std::string& card) {
  // Writing through a volatile pointer stops the compiler from leaving out stores to memory that
  // is not read again.
  volatile char* bytes = card.data();
  for (std::size_t i = 0; i < card.size(); ++i) bytes[i] = '\0';
  card.clear();
}

}  // namespace

TKeptCards::~TKeptCards() {
  for (TKept& kept : kept_) WipeKeptCard(kept.card);
}

void TKeptCards::Drop(const std::string& box) {
  const auto at = std::find_if(kept_.begin(), kept_.end(), [&](const TKept& kept) { return kept.box == box; });
  if (at == kept_.end()) return;
  WipeKeptCard(at->card);
  kept_.erase(at);
}

std::string TKeptCards::Keep(const std::string& box, const std::string& card) {
  // Dropping first keeps a box to one entry at most.
  Drop(box);
  if (card.empty()) return "";
  const std::string shown = MaskAccountMiddle(card);
  kept_.push_back({box, card, shown});
  return shown;
}

std::string TKeptCards::Resolve(const std::string& box, const std::string& text) const {
  for (const TKept& kept : kept_) {
    if (kept.box == box && kept.shown == text) return kept.card;
  }
  return text;
}

void TKeptCards::Changed(const std::string& box, const std::string& text) {
  for (const TKept& kept : kept_) {
    if (kept.box == box && kept.shown != text) {
      // Drop erases from the vector being walked, so the loop must end here.
      Drop(box);
      return;
    }
  }
}

}  // namespace quorlen

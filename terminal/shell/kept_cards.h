#pragma once
// Card numbers a picked row put into a page's card box. The box shows the
// number masked as the picker shows it; the whole number stays here, in
// memory only, for the page's request. What the clerk types or swipes over
// the box is taken instead, and the kept number is dropped with it.
#include <string>
#include <vector>

namespace quorlen {

class TKeptCards {
 public:
  TKeptCards() = default;
  TKeptCards(const TKeptCards&) = delete;
  TKeptCards& operator=(const TKeptCards&) = delete;
  ~TKeptCards();

  // Keeps `card` for `box` in place of any kept before; returns the text the
  // box shows. An empty card keeps nothing.
  std::string Keep(const std::string& box, const std::string& card);
  // The box's text as its request takes it: the kept number while the box
  // still shows its mask, else the text itself.
  std::string Resolve(const std::string& box, const std::string& text) const;
  // The box now shows `text`: any text but the mask drops the kept number.
  void Changed(const std::string& box, const std::string& text);

 private:
  struct TKept {
    std::string box;
    std::string card;
    std::string shown;
  };
  void Drop(const std::string& box);
  std::vector<TKept> kept_;
};

}  // namespace quorlen

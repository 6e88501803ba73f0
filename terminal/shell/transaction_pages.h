#pragma once
// The nineteen transaction pages of the main window as data: per page its
// tab sheet, Transaction menu item, navigation entry and header, and its
// boxes in tab order with their labels, limits, key filters, exit handlers
// and lists. One builder of the forms walks the table; the checks, the page
// switch and the page configuration read it too.
#include <string>
#include <vector>

namespace quorlen {

enum class TBoxKind { Edit, PickList, DropList, Button, Grid, Panel, GroupBox, Label };
enum class TKeyFilter { None, NumericOnly, FullNumericOnly, NoCommas, CardBox };
enum class TExitHandler { Common, FormatAmount, FormatPosNegAmount };
enum class TPickListKind { None, Zip, Clerk, States };

// Boxes sit in rows 28 pixels apart (first row at 4) within their page or
// panel, the label left and the box at `column`.
inline constexpr int kRowTop = 4;
inline constexpr int kRowHeight = 28;
inline constexpr int kLabelColumn = 8;
inline constexpr int kBoxColumn = 150;
inline constexpr int kBoxHeight = 21;
inline constexpr int kAutoRow = -1;

struct TPageBox {
  std::string name;
  TBoxKind kind = TBoxKind::Edit;
  std::string caption;  // the label's, or a button's or group box's own
  std::string label;    // the label's name; empty: none
  std::string panel;    // the panel that holds the box; empty: the page
  int row = kAutoRow;   // kAutoRow: the row after the previous box of its panel
  int column = kBoxColumn;
  int width = 150;
  int top = -1;    // panels and group boxes: their top in pixels
  int height = 0;  // panels, group boxes and the grid; 0: one box high
  int maxLength = 0;  // what the clerk may type; a text the program sets is never cut
  TKeyFilter filter = TKeyFilter::None;
  TExitHandler exit = TExitHandler::Common;
  bool readOnly = false;
  bool upperCase = false;  // typed letters become capitals
  bool hidden = false;
  TPickListKind pickList = TPickListKind::None;
  std::vector<std::string> items;  // a drop-down list's entries
  std::string text;                // the initial text

  // Top of the box within its panel or page.
  int Top() const;

  TPageBox& Label(std::string labelName) { label = std::move(labelName); return *this; }
  TPageBox& Row(int r) { row = r; return *this; }
  TPageBox& Limit(int n) { maxLength = n; return *this; }
  TPageBox& Filter(TKeyFilter f) { filter = f; return *this; }
  TPageBox& OnExit(TExitHandler e) { exit = e; return *this; }
  TPageBox& ReadOnly() { readOnly = true; return *this; }
  TPageBox& Lower() { upperCase = false; return *this; }
  TPageBox& Hidden() { hidden = true; return *this; }
  TPageBox& In(std::string panelName) { panel = std::move(panelName); return *this; }
  TPageBox& At(int left, int w) { column = left; width = w; return *this; }
  TPageBox& Text(std::string t) { text = std::move(t); return *this; }
};

struct TTransactionPage {
  int index;                  // the page number, 0 to 18
  std::string tabSheet;
  std::string menuItem;
  std::string menuCaption;
  std::string shortCut;       // empty: none
  int tag;                    // 1: the gift items from Issue to Combine Accounts
  int group;                  // navigation group: 0 credit, 1 gift
  std::string barCaption;
  std::string headerCaption;
  std::string focusBox;       // empty: the page moves no focus (or chooses, the check page)
  std::vector<TPageBox> boxes;
};

// The pages by their number.
const std::vector<TTransactionPage>& TransactionPages();
// Page numbers in the order of the Transaction menu and the navigation bar.
const std::vector<int>& TransactionMenuOrder();
// The 68 state and province codes of the check pages, sorted.
const std::vector<std::string>& StateCodes();
// The page of a tab sheet or menu item name; null when there is none.
const TTransactionPage* FindPage(const std::string& name);
// The first box of a page with a name ending in `suffix` ("Clerk",
// "Validation"); empty when there is none. The check page's paper clerk box
// comes first.
std::string PageBoxEndingIn(const TTransactionPage& page, const std::string& suffix);
// The page number of a navigation-bar caption within its group (0 credit,
// 1 gift); -1 when the group has no such entry.
int PageOfBarCaption(int group, const std::string& caption);
// The pages opened when a navigation group becomes active: the first of
// these whose menu item is enabled.
const std::vector<int>& GroupPageOrder(int group);

// A fixed size of every page: the boxes and the Process button 150 pixels
// below the lowest anchor fit.
inline constexpr int kPageWidth = 520;
inline constexpr int kPageHeight = 450;

}  // namespace quorlen

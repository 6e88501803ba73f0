#pragma once
// The text viewer every text about to be printed goes through: receipt
// previews, settlement printouts and report texts. The core only names it; the
// terminal's window installs the viewer, and a program without one cannot show
// a text.
#include <memory>
#include <string>
#include <vector>

namespace quorlen {

enum class TWindowState { Normal, Minimized, Maximized };

class TDetailTextViewer {
 public:
  virtual ~TDetailTextViewer() = default;
  // Shows the lines under the caption and returns when the clerk closes the
  // viewer.
  virtual void Show(const std::vector<std::string>& lines, const std::string& caption, TWindowState state) = 0;
};

// Installs the viewer (nullptr: none); gives the previous one.
std::shared_ptr<TDetailTextViewer> SetDetailTextViewer(std::shared_ptr<TDetailTextViewer> viewer);

// Shows the lines modally. Raises EQuorlenError when no viewer is installed.
void ShowDetailText(const std::vector<std::string>& lines, const std::string& caption,
                    TWindowState state = TWindowState::Normal);

}  // namespace quorlen

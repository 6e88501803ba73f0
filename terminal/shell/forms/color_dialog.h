#pragma once
// Choosing a colour (the setup dialog's display colours). The dialog sits
// behind an interface so tests can answer it.
#include <QColor>
#include <memory>

namespace quorlen {

class TColorDialog {
 public:
  virtual ~TColorDialog() = default;
  // Shows the dialog preset to `color`; true and the chosen colour, or false
  // (colour unchanged) when cancelled.
  virtual bool Choose(QColor& color) = 0;
};

// QColorDialog owned by the active window.
class TQtColorDialog : public TColorDialog {
 public:
  bool Choose(QColor& color) override;
};

// The dialog ChooseColor shows (the Qt one until another is installed);
// gives the previous one.
std::shared_ptr<TColorDialog> SetColorDialog(std::shared_ptr<TColorDialog> dialog);

bool ChooseColor(QColor& color);

}  // namespace quorlen

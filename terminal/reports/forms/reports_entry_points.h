#pragma once
// The reports window plugged into the main window's entry points; the other
// entry points keep the ones installed before.
#include <memory>

#include "terminal/shell/terminal_entry_points.h"

namespace quorlen {

class TReportsEntryPoints : public TForwardingEntryPoints {
 public:
  using TForwardingEntryPoints::TForwardingEntryPoints;

  void ShowReportsDialog() override;
};

// Installs the reports window over the entry points installed now.
void InstallReportsEntryPoints();

}  // namespace quorlen

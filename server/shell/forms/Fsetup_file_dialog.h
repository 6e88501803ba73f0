#pragma once
// The file dialog of "Load Setup File...": a vendor setup file ("*.cfg").
// Tests answer it through SetSetupFileChooser.
#include <functional>
#include <string>

namespace quorlen {

// True and the chosen file; false when cancelled.
using TSetupFileChooser = std::function<bool(std::string& path)>;

// Installs the chooser (empty: the file dialog again); gives the previous one.
TSetupFileChooser SetSetupFileChooser(TSetupFileChooser chooser);

bool ChooseSetupFile(std::string& path);

}  // namespace quorlen

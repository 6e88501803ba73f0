#pragma once
// The print and save dialogs of the text viewer (the page reports ask for
// their printer through the same print dialog), answered as a test says, with
// what they offered recorded.
#include <optional>
#include <string>
#include <vector>

#include "terminal/reports/forms/Fdisplay_detail.h"

namespace quorlen::testing {

// Answers the viewer's dialogs as the test says and records what they offered.
class ScriptedDetailDialogs : public TDetailDialogs {
 public:
  bool ChoosePrinter(QWidget*, std::string& printer) override {
    offeredPrinters.push_back(printer);
    if (!printerAnswer) return false;
    printer = *printerAnswer;
    return true;
  }
  bool ChooseSaveFile(QWidget*, const std::string& filter, const std::string& defaultSuffix,
                      std::string& file) override {
    filters.push_back(filter);
    suffixes.push_back(defaultSuffix);
    if (!fileAnswer) return false;
    file = *fileAnswer;
    return true;
  }
  std::optional<std::string> printerAnswer;
  std::optional<std::string> fileAnswer;
  std::vector<std::string> offeredPrinters;
  std::vector<std::string> filters;
  std::vector<std::string> suffixes;
};

}  // namespace quorlen::testing

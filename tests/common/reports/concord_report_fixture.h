#pragma once
// A server installation whose "Concord.ini" names the simulated EFSNet
// service and holds its stores, for the EFSNet host reports; the reports'
// waits for result files are not slept.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/reports/concord_report.h"
#include "common/settings/concord_ini.h"
#include "tests/common/efsnet/efsnet_fixture.h"

namespace quorlen::testing {

// One answer of the service for every call: a result file of these rows.
inline std::string TransactionsScript(const std::string& rowsJson, const std::string& more = "") {
  return R"({"answers": {"*": [{"file": {"name": "t.xml", "transactions": [)" + rowsJson + "]" + more + "}}]}}";
}
// One answer per call, in order: a result file of each list of rows.
inline std::string TransactionsScripts(const std::vector<std::string>& rowsJsons) {
  std::string answers;
  for (std::size_t i = 0; i < rowsJsons.size(); ++i) {
    if (i > 0) answers += ", ";
    answers += R"({"file": {"name": "t)" + std::to_string(i) + R"(.xml", "transactions": [)" + rowsJsons[i] + "]}}";
  }
  return R"({"answers": {"*": [)" + answers + "]}}";
}
inline std::string TotalsScript(const std::string& rowsJson) {
  return R"({"answers": {"*": [{"file": {"name": "s.xml", "totals": [)" + rowsJson + "]}}]}}";
}

// A transaction row of the service as JSON, from name/value pairs.
inline std::string Row(const std::vector<std::pair<std::string, std::string>>& elements) {
  std::string json = "{";
  for (const auto& [name, value] : elements) {
    if (json.size() > 1) json += ", ";
    json += "\"" + name + "\": \"" + value + "\"";
  }
  return json + "}";
}

class ConcordReportTest : public EfsNetTest {
 protected:
  // Starts the service and writes "Concord.ini" with its location, the given
  // further [SETUP] lines and the stores (id, key).
  void Serve(const std::string& script,
             const std::vector<std::pair<std::string, std::string>>& stores = {{kStoreId, kStoreKey}},
             const std::string& setupLines = "") {
    service_ = Start(script);
    WriteInstalled("Concord.ini", "[SETUP]\r\nCABUNDLE=" + TestCaBundle() +
                                      "\r\nCONNECTTIMEOUT=5\r\nCALLTIMEOUT=10\r\nSERVERLOCATION=" +
                                      service_->DescriptionUrl() + "\r\n" + setupLines);
    TConcordINI settings;
    for (const auto& [id, key] : stores) settings.AddStore(id, key, "");
    settings.Save();
  }

  // The report's result-file waits are counted, not slept, and it shows no
  // status window.
  void Quiet(TConcordReport& report) {
    report.Client->XMLReader->Wait = [this](std::chrono::milliseconds) { ++fileWaits_; };
    report.ShowStatus = false;
  }

  std::unique_ptr<EfsNetService> service_;
  int fileWaits_ = 0;
};

}  // namespace quorlen::testing

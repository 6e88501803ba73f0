#pragma once
// No card number may be left in clear on disk. The scan reads every file
// below a system root (database, logs, the event-log file, answers, ".err"
// and offline files, settings copies, History) and finds the test card
// numbers of the suites and any other run of 13 to 19 digits that begins
// with 3, 4, 5 or 6 and passes the Luhn check. Only the request files the
// test itself wrote as the point of sale are not read, found by their names
// also under their hold names and where the start-up moved them.
#include <string>
#include <vector>

namespace quorlen::testing {

// The card numbers the suites put into requests and rows.
const std::vector<std::string>& TestCardNumbers();

struct TCardNumberHit {
  std::string file;
  std::string masked;  // the number with all but its last four digits as 'X'
};

// `pointOfSaleRequests`: the file names (no folder) of the requests the test
// wrote, such as "SALE1.req".
std::vector<TCardNumberHit> ScanForCardNumbers(const std::string& root,
                                               const std::vector<std::string>& pointOfSaleRequests = {});

// The scan as a check: every hit is a failure of the running test, naming
// the file and the masked number.
void ExpectNoCardNumbers(const std::string& root, const std::vector<std::string>& pointOfSaleRequests = {});

}  // namespace quorlen::testing

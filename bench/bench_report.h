#pragma once
// What one benchmark found: its figures, the one ratio it exists for, and the
// run's seed, mode and storage (the folder its system root was made in). Printed as rows of the table that `make bench` shows and
// written as the benchmark's entry of results.json.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlen::bench {

// A wrong result the benchmark found (a request not answered, a row lost):
// named, and the program ends with a non-zero code.
class EBenchMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFigure {
  std::string key;    // the name in results.json
  std::string label;  // the text of its row
  double value = 0;
  std::string unit;
};

class TBenchReport {
 public:
  TBenchReport(std::string name, uint64_t seed, bool shortRun, std::string storage);

  void Add(const std::string& key, const std::string& label, double value, const std::string& unit);
  void SetRatio(const std::string& key, const std::string& label, double value);

  // The table rows, the ratio's row last ("ratio" in its first column).
  std::string Rows() const;
  // One JSON object: name, mode, seed, cores, storage, figures, ratio.
  std::string Json() const;

 private:
  std::string name_;
  uint64_t seed_;
  bool shortRun_;
  std::string storage_;
  std::vector<TFigure> figures_;
  TFigure ratio_;
};

// The nearest-rank percentile (0-100) of the values, in milliseconds; 0 for none.
double PercentileMs(std::vector<std::chrono::nanoseconds> values, double percentile);

// Seconds and milliseconds of a duration, for the figures.
double Seconds(std::chrono::nanoseconds duration);
double Milliseconds(std::chrono::nanoseconds duration);

}  // namespace quorlen::bench

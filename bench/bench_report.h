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
  double value = 0;   // the median of `runs` when there are several
  std::string unit;
  std::vector<double> runs;  // one value per run of the benchmark, in order
};

class TBenchReport {
 public:
  TBenchReport(std::string name, uint64_t seed, bool shortRun, std::string storage);

  void Add(const std::string& key, const std::string& label, double value, const std::string& unit);
  void SetRatio(const std::string& key, const std::string& label, double value);

  // The reports of several runs of the same benchmark as one: each figure's
  // value the median of its runs, with every run's value kept for its spread.
  static TBenchReport Merge(const std::vector<TBenchReport>& runs);

  // The table rows, the ratio's row last ("ratio" in its first column); a
  // figure of several runs shows its median, then its minimum and maximum.
  std::string Rows() const;
  // One JSON object: name, mode, seed, cores, storage, figures, ratio; a
  // figure of several runs also has its "runs", "min" and "max".
  std::string Json() const;

 private:
  std::string name_;
  uint64_t seed_;
  bool shortRun_;
  std::string storage_;
  std::vector<TFigure> figures_;
  TFigure ratio_;
};

// The middle value (the mean of the two middle ones of an even count); 0 for none.
double MedianOf(std::vector<double> values);

// The nearest-rank percentile (0-100) of the values, in milliseconds; 0 for none.
double PercentileMs(std::vector<std::chrono::nanoseconds> values, double percentile);

// Seconds and milliseconds of a duration, for the figures.
double Seconds(std::chrono::nanoseconds duration);
double Milliseconds(std::chrono::nanoseconds duration);

}  // namespace quorlen::bench

/*
 * Collects the figures of a benchmark and writes them as aligned text rows or as one JSON object.
 * A run fills its report through Add and SetRatio; Merge folds the reports of several runs into
 * one, whose figures hold the median and the single values behind it. Rows and Json add the spread
 * only to figures with more than one such value. The functions at the end reduce samples and
 * durations to plain numbers.
 */
#include "bench/bench_report.h"

#include <sched.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorlen::bench {

namespace {

// Figures span microseconds to thousands of requests a second: enough
// significant digits for each, no exponent; counts as they are.
std::string Number(double value) {
  // JSON has no form for infinity or NaN, so both are written as 0.
  if (!std::isfinite(value)) return "0";
  if (value == std::floor(value) && std::fabs(value) < 1e15) return fmt::format("{:.0f}", value);
  const double magnitude = std::fabs(value);
  // For example, 1234.56 becomes "1234.6", 12.3456 becomes "12.346" and 0.00123 stays "0.00123".
  const int decimals = magnitude >= 100 ? 1 : magnitude >= 1 ? 3 : 5;
  return fmt::format("{:.{}f}", value, decimals);
}

// Smallest and Largest dereference the iterator found, so the list must not be empty; their
// callers check for more than one run first.
double Smallest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double Largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

// The widths are minimums: a longer name or label pushes the columns to its right along and is not
// cut.
std::string Row(const std::string& first, const TFigure& figure) {
  std::string spread;
  if (figure.runs.size() > 1) {
    spread = fmt::format("  (min {}, max {} of {} runs)", Number(Smallest(figure.runs)), Number(Largest(figure.runs)),
                         figure.runs.size());
  }
  return fmt::format("{:<14} {:<52} {:>12}  {}{}\n", first, figure.label, Number(figure.value), figure.unit, spread);
}



// Our own keys and labels only; they hold no character JSON would escape but these.
std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The spread starts with its own comma because it follows the unit inside the object. Doubled
// braces are literal braces to fmt.
std::string JsonFigure(const TFigure& figure) {
  std::string spread;
  if (figure.runs.size() > 1) {
    std::string runs;
    for (const double value : figure.runs) runs += (runs.empty() ? "" : ", ") + Number(value);
    spread = fmt::format(", \"runs\": [{}], \"min\": {}, \"max\": {}", runs, Number(Smallest(figure.runs)),
                         Number(Largest(figure.runs)));
  }
  return fmt::format("{{\"key\": {}, \"label\": {}, \"value\": {}, \"unit\": {}{}}}", JsonText(figure.key),
                     JsonText(figure.label), Number(figure.value), JsonText(figure.unit), spread);
}

// One figure of several runs: the first run's key, label and unit, the median value.
TFigure Merged(const std::vector<const TFigure*>& runs) {
  // The list must not be empty. Values keep the order of the runs, as MedianOf sorts a copy: 4, 9
  // and 5 give the median 5 and the runs 4, 9, 5.
  TFigure merged = *runs.front();
  merged.runs.clear();
  for (const TFigure* figure : runs) merged.runs.push_back(figure->value);
  merged.value = MedianOf(merged.runs);
  return merged;
}

// The cores this run may use (as nproc counts them).
int Cores() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

TBenchReport::TBenchReport(std::string name, uint64_t seed, bool shortRun, std::string storage)
    : name_(std::move(name)), seed_(seed), shortRun_(shortRun), storage_(std::move(storage)) {}

// Keys should be unique within a report: Merge gathers by key, so one added twice would bring two
// values from each run.
void TBenchReport::Add(const std::string& key, const std::string& label, double value, const std::string& unit) {
  figures_.push_back({key, label, value, unit, {}});
}

void TBenchReport::SetRatio(const std::string& key, const std::string& label, double value) {
  ratio_ = {key, label, value, "x", {}};
}

// Needs at least one report. Name, seed, mode and storage come from the first, and a figure that
// the first lacks is dropped. A single report is returned as it is, without a spread.
TBenchReport TBenchReport::Merge(const std::vector<TBenchReport>& runs) {
  TBenchReport merged = runs.front();
  if (runs.size() < 2) return merged;
  for (TFigure& figure : merged.figures_) {
    std::vector<const TFigure*> same;
    for (const TBenchReport& run : runs) {
      for (const TFigure& other : run.figures_) {
        if (other.key == figure.key) same.push_back(&other);
      }
    }
    // The list holds at least the first run's own figure, because the merged report began as a
    // copy of that run. The pointers lead into the runs, so overwriting the merged figure does not
    // disturb them.
    figure = Merged(same);
  }
  std::vector<const TFigure*> ratios;
  // The merged ratio is the median of the runs' ratios; it is not worked out again from the merged
  // figures.
  for (const TBenchReport& run : runs) ratios.push_back(&run.ratio_);
  merged.ratio_ = Merged(ratios);
  return merged;
}

std::string TBenchReport::Rows() const {
  std::string text;
  for (const TFigure& figure : figures_) text += Row(name_, figure);
  text += Row("ratio", ratio_);
  return text;
}

// The cores are counted when the text is made, not when the figures were taken.
std::string TBenchReport::Json() const {
  std::string figures;
  for (const TFigure& figure : figures_) figures += (figures.empty() ? "" : ", ") + JsonFigure(figure);
  return fmt::format(
      "{{\"name\": {}, \"mode\": \"{}\", \"seed\": {}, \"cores\": {}, \"storage\": {}, \"figures\": [{}], "
      "\"ratio\": {}}}",
      JsonText(name_), shortRun_ ? "short" : "full", seed_, Cores(), JsonText(storage_),
      figures, JsonFigure(ratio_));
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the middle two: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double PercentileMs(std::vector<std::chrono::nanoseconds> values, double percentile) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank, counted from 1: the 95th percentile of 10 values has rank ceil(9.5) = 10, the
  // largest. The clamp below lifts the rank 0 of percentile 0 to the smallest value.
  const auto rank = static_cast<std::size_t>(std::ceil(percentile / 100.0 * static_cast<double>(values.size())));
  return Milliseconds(values[std::clamp<std::size_t>(rank, 1, values.size()) - 1]);
}

double Seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

double Milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace quorlen::bench

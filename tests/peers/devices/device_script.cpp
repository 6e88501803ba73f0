/*
 * Lets a text script decide how a simulated device answers, and records the calls made to it.
 * Refresh parses the script into plain values and lists of results per call, and the lookups
 * answer from these or from the caller's fallback. Nothing here takes the lock, so a caller holds
 * Mutex() and calls Refresh before it looks anything up.
 */
#include "tests/peers/devices/device_script.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace device_sim {

DeviceScript::DeviceScript(const char* scriptVariable, const char* logVariable)
    : scriptVariable_(scriptVariable), logVariable_(logVariable) {}

void DeviceScript::Refresh() {
  const char* name = std::getenv(scriptVariable_);
  const std::string path = name != nullptr ? name : "";
  // Only the name is compared: a file edited under the same name is not read again.
  if (loaded_ && path == loadedFrom_) return;
  loaded_ = true;
  loadedFrom_ = path;
  values_.clear();
  results_.clear();
  calls_.clear();
  // A file that cannot be opened yields no lines, so every lookup gives its fallback.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first equals sign divides the line, so "a=b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key.rfind("result.", 0) == 0) {
      results_[key.substr(7)].push_back(std::atoi(value.c_str()));
    } else {
      values_[key] = value;
    }
  }
}

std::string DeviceScript::Value(const std::string& key, const std::string& fallback) const {
  const auto found = values_.find(key);
  return found == values_.end() ? fallback : found->second;
}

int DeviceScript::Number(const std::string& key, int fallback) const {
  const auto found = values_.find(key);
  // The fallback serves a missing key only; a value that does not start with a number gives 0.
  return found == values_.end() ? fallback : std::atoi(found->second.c_str());
}

std::vector<int> DeviceScript::Numbers(const std::string& key) const {
  std::vector<int> numbers;
  // Reading stops at the first item that is no number: "1 2 x 7" gives 1 and 2.
  std::istringstream in(Value(key));
  int number = 0;
  while (in >> number) numbers.push_back(number);
  return numbers;
}

int DeviceScript::NextResult(const std::string& call, int fallback) {
  const auto found = results_.find(call);
  if (found == results_.end() || found->second.empty()) return fallback;
  std::size_t& count = calls_[call];
  const std::vector<int>& results = found->second;
  // With results 0 and 1 scripted, successive calls get 0, 1, 1 and so on.
  const int result = results[count < results.size() ? count : results.size() - 1];
  ++count;
  return result;
}

void DeviceScript::Log(const std::string& line) const {
  const char* path = std::getenv(logVariable_);
  if (path == nullptr || *path == '\0') return;
  // The file is opened and closed for each line, so a test can read the entry once the call
  // returns.
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

bool DeviceScript::CheckCapacity(const std::string& call, const char* buffer, int capacity, int expected) const {
  if (capacity == expected) return true;
  Log(call + " CAPACITY " + buffer + "=" + std::to_string(capacity) + " expected " + std::to_string(expected));
  return false;
}

void CopyOut(const std::string& text, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  // One byte is kept for the zero: "hello" into 4 bytes becomes "hel".
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::string Quoted(const char* text) {
  if (text == nullptr) return "(null)";
  std::string quoted = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') {
      quoted += "\\n";
    } else if (*c == '\r') {
      quoted += "\\r";
    } else {
      quoted += *c;
    }
  }
  return quoted + "\"";
}

void FillFlags(const std::vector<int>& set, int* flags, int count) {
  for (int i = 0; i < count; ++i) flags[i] = 0;
  for (int flag : set) {
    // Flags count from 1, so flag 3 sets flags[2]; numbers outside the range are ignored.
    if (flag >= 1 && flag <= count) flags[flag - 1] = 1;
  }
}

}  // namespace device_sim

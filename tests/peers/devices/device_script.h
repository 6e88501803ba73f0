#pragma once
// The script and the call log of a simulated device library. The script is a
// text file named by an environment variable, one "key=value" per line:
// a key given once holds a value (the last line wins), and "result.<call>"
// lines give the results of that call in turn, the last one repeating. The
// log, named by a second variable, gets one line per call with its arguments
// and the capacities of the buffers it was given. A script whose name
// changes is read afresh, with every count started again.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace device_sim {

class DeviceScript {
 public:
  DeviceScript(const char* scriptVariable, const char* logVariable);

  // Every call holds the lock for its whole run.
  std::mutex& Mutex() { return mutex_; }
  // Reads the script again when its name has changed since the last call.
  void Refresh();

  std::string Value(const std::string& key, const std::string& fallback = "") const;
  int Number(const std::string& key, int fallback) const;
  // The numbers of a "1 2 7" list.
  std::vector<int> Numbers(const std::string& key) const;
  // The next scripted result of `call`; `fallback` when none is scripted.
  int NextResult(const std::string& call, int fallback);

  void Log(const std::string& line) const;
  // True when `capacity` is the expected one; otherwise logs the fault.
  bool CheckCapacity(const std::string& call, const char* buffer, int capacity, int expected) const;

 private:
  const char* scriptVariable_;
  const char* logVariable_;
  std::mutex mutex_;
  std::string loadedFrom_;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<int>> results_;
  std::map<std::string, std::size_t> calls_;
};

// Writes `text` into a buffer of `capacity` bytes, cut to fit, always ended by a zero.
void CopyOut(const std::string& text, char* buffer, int capacity);
// A text argument as the log shows it: quoted, line breaks escaped; (null) for none.
std::string Quoted(const char* text);
// Flags 1..count that the list names set to 1, the rest 0.
void FillFlags(const std::vector<int>& set, int* flags, int count);

}  // namespace device_sim

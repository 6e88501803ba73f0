#include "bench/process_stats.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorlen::bench {

namespace {

// The sum over the process's threads of what `count` reads from each one's
// file `name`; a thread that ended meanwhile is simply not counted.
template <typename Count>
long long SumOverThreads(pid_t pid, const char* name, Count count) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot read " + tasks);
  long long total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/" + name);
    total += count(in);
  }
  ::closedir(dir);
  return total;
}

}  // namespace

std::chrono::nanoseconds ProcessCpuTime(pid_t pid) {
  // The first field of schedstat is the thread's time on a processor in ns.
  return std::chrono::nanoseconds(SumOverThreads(pid, "schedstat", [](std::ifstream& in) {
    long long running = 0;
    return in >> running ? running : 0LL;
  }));
}

long long VoluntarySwitches(pid_t pid) {
  return SumOverThreads(pid, "status", [](std::ifstream& in) {
    long long total = 0;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) != 0) continue;
      std::istringstream fields(line.substr(24));
      long long count = 0;
      if (fields >> count) total += count;
    }
    return total;
  });
}

long PeakResidentKb(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long kb = 0;
      if (fields >> kb) return kb;
    }
  }
  throw std::runtime_error("no peak memory in " + path);
}

}  // namespace quorlen::bench

/*
 * Keeps a process-wide table of callbacks that stop threads. A registration object adds its
 * callback when built and removes it when destroyed, both under one mutex; ending by name copies
 * the matches under that mutex, then runs the copies unlocked.
 */
#include "platform/thread_end.h"

#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system_root.h"

namespace quorlen {

namespace {

struct TRegistry {
  std::mutex mutex;
  std::uint64_t next = 1;
  // The rising id keeps registrations of one name apart and makes their enders run in the order
  // they were registered.
  std::map<std::uint64_t, std::pair<std::string, TThreadEnder>> enders;
};

// Never destroyed: a registration of a static object goes after the exit has begun.
TRegistry& Registry() {
  static auto* registry = new TRegistry();
  return *registry;
}

}  // namespace

TThreadEndRegistration::TThreadEndRegistration(std::string name, TThreadEnder end) {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  id_ = registry.next++;
  registry.enders.emplace(id_, std::make_pair(std::move(name), std::move(end)));
}

TThreadEndRegistration::~TThreadEndRegistration() {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.enders.erase(id_);
}

bool EndRegisteredThreads(std::string_view name) {
  std::vector<TThreadEnder> enders;
  {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (const auto& [id, entry] : registry.enders) {
      if (entry.first == name) enders.push_back(entry.second);
    }
  }
  bool ended = true;
  // end() stands left of && so that one false does not keep later enders from running. With no
  // match the result is true.
  for (const TThreadEnder& end : enders) ended = end() && ended;
  return ended;
}

void NameThisThread(const char* name) {
  // At most 15 bytes are copied into 16 zeroed ones, so the text stays terminated;
  // pthread_setname_np refuses longer names.
  char cut[16] = {};
  std::string(name).copy(cut, sizeof cut - 1);
  (void)::pthread_setname_np(::pthread_self(), cut);
}

std::vector<std::string> ThreadNamesOf(pid_t pid) {
  const std::string leader = std::to_string(pid == 0 ? ::getpid() : pid);
  const std::filesystem::path tasks = "/proc/" + leader + "/task";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    if (task.path().filename() == leader) continue;
    std::string name;
    if (!ReadWholeFile((task.path() / "comm").string(), name)) continue;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

}  // namespace quorlen

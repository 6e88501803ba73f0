#pragma once
// The threads a program ends before its own exit. Leaving main destroys the
// program's static objects (a library's table of entry points, the IP link
// library's connection, the TLS library's state) while any thread still
// running goes on reading them. Whoever starts a thread that uses such
// objects registers here how to stop it and wait for it, under the name the
// thread gives itself and its row of the program's thread table carries
// (common/system/program_threads.h); the program's end runs them by that
// table, in its order.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen {

// Stops the thread and waits for it, within a bound of its own; true once it
// has ended and been joined, false when it still ran at the bound.
using TThreadEnder = std::function<bool()>;

// Registered for as long as it lives.
class TThreadEndRegistration {
 public:
  TThreadEndRegistration(std::string name, TThreadEnder end);
  ~TThreadEndRegistration();
  TThreadEndRegistration(const TThreadEndRegistration&) = delete;
  TThreadEndRegistration& operator=(const TThreadEndRegistration&) = delete;

 private:
  std::uint64_t id_;
};

// Runs the ender of every registration under `name`, outside the registry's
// lock (an ender may join a thread that registers or unregisters); true
// when each of them ended its thread.
[[nodiscard]] bool EndRegisteredThreads(std::string_view name);

// Names the calling thread, as /proc/<pid>/task/<tid>/comm shows it (the
// system keeps 15 bytes of it).
void NameThisThread(const char* name);
// The names of the threads of process `pid` that run now, its main thread
// left out; of this process when `pid` is 0. Empty when it cannot be read.
std::vector<std::string> ThreadNamesOf(pid_t pid = 0);

}  // namespace quorlen

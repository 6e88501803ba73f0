// RivuvirUR: the restart program; see restart_plan.h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/restart/restart_plan.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  quorlen::TRestartPlan plan;
  std::string error;
  if (!quorlen::ParseRestartArguments(arguments, plan, error)) {
    std::fprintf(stderr, "%s: %s\nusage: %s [--limit-ms=N] [server switches...]\n", quorlen::RestartEventSource,
                 error.c_str(), quorlen::RestartEventSource);
    return 2;
  }
  return quorlen::RunRestart(plan);
}

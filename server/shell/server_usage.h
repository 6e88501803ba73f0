#pragma once
// What "QorlnSrv --help" (or "-h") prints: the switches and what each does.
#include <string>
#include <vector>

namespace quorlen {

// Whether an argument after the program path asks for the list.
bool AsksForHelp(const std::vector<std::string>& arguments);

std::string ServerUsage();

}  // namespace quorlen

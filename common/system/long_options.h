#pragma once
// The command line of the programs that do not link Qt (the key service, the
// restart program, the set-up program quorlen-setup): long switches from one
// table, given as "--name VALUE" or "--name=VALUE", and the --help text drawn
// from the same table, as the manual pages list them.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorlen {

struct TLongOption {
  const char* name;   // "--port"
  const char* value;  // what it takes, as --help shows it ("N"); nullptr: nothing
  std::string help;
};

// Hands each switch of `table` on the command line to `take` with its value
// ("" for one that takes none); an argument that does not begin with "--"
// goes to `other`, and without one it is refused. False with `error` set for a
// switch the table lacks, a value missing or given to a switch that takes
// none, or a refusal of `take` or `other` (which set `error` themselves).
using TTakeOption = std::function<bool(const TLongOption& option, const std::string& value, std::string& error)>;
using TTakeOther = std::function<bool(const std::string& argument, std::string& error)>;
[[nodiscard]] bool WalkLongOptions(std::span<const TLongOption> table, const std::vector<std::string>& arguments,
                                   const TTakeOption& take, const TTakeOther& other, std::string& error);

// The table's lines for --help: each switch with its value, the help wrapped
// at word boundaries in its own column.
std::string LongOptionsHelp(std::span<const TLongOption> table);

}  // namespace quorlen

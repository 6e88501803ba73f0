/*
 * Reads "--" switches against a table and lays out the help text from the same table. The walk
 * hands each switch to take, and anything else to other, in the order given. It stops at the first
 * failure with error set or left to the callback, and whatever was taken before stays taken.
 */
#include "common/system/long_options.h"

#include <algorithm>

namespace quorlen {

bool WalkLongOptions(std::span<const TLongOption> table, const std::vector<std::string>& arguments,
                     const TTakeOption& take, const TTakeOther& other, std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0) {
      if (!other) {
        error = (!argument.empty() && argument[0] == '-' ? "unknown switch " : "unexpected argument ") + argument;
        return false;
      }
      if (!other(argument, error)) return false;
      continue;
    }
    const std::size_t equals = argument.find('=');
    // Table names include the dashes; without an equals sign the whole argument is the name.
    const std::string name = argument.substr(0, equals);
    const auto found = std::find_if(table.begin(), table.end(), [&](const TLongOption& o) { return name == o.name; });
    if (found == table.end()) {
      error = "unknown switch " + name;
      return false;
    }
    std::string value;
    if (found->value == nullptr) {
      if (equals != std::string::npos) {
        error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      // "--name=" gives an empty value and does not reach for the next argument.
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is consumed as the value even if it begins with "--", and the loop then
      // skips it.
      value = arguments[++i];
    } else {
      error = name + " needs " + found->value;
      return false;
    }
    if (!take(*found, value, error)) return false;
  }
  return true;
}

std::string LongOptionsHelp(std::span<const TLongOption> table) {
  // The help column starts after the widest switch, within reason; a switch
  // wider than that has its help begin on the next line, in the column.
  constexpr std::size_t kMinIndent = 22, kMaxIndent = 34, kWidth = 100;
  const auto head = [](const TLongOption& option) {
    return std::string("  ") + option.name + (option.value != nullptr ? std::string(" ") + option.value : "");
  };
  std::size_t indent = kMinIndent;
  for (const TLongOption& option : table) {
    // Heads of 18 and 30 characters give column 32; one of 33 would need 35, so it is ignored here
    // and gets its own line below.
    if (head(option).size() + 2 <= kMaxIndent) indent = std::max(indent, head(option).size() + 2);
  }
  std::string text;
  for (const TLongOption& option : table) {
    std::string line = head(option);
    if (line.size() + 1 > indent) {
      text += line + "\n";
      line.clear();
    }
    line.resize(indent, ' ');
    const std::size_t start = line.size();
    for (std::size_t at = 0; at < option.help.size();) {
      std::size_t end = option.help.find(' ', at);
      if (end == std::string::npos) end = option.help.size();
      const std::string word = option.help.substr(at, end - at);
      // The first word of a line is placed whatever its length, so a word too long for the width
      // overflows instead of looping or leaving a blank line.
      if (line.size() > start && line.size() + 1 + word.size() > kWidth) {
        text += line + "\n";
        line = std::string(indent, ' ');
      }
      line += (line.size() > start ? " " : "") + word;
      at = end + 1;
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace quorlen

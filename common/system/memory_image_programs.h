#pragma once
// Which programs of the system may hold card numbers or the card-data key in
// their memory, and so must leave no image of it at an abnormal end (a
// crash, an abort, SIGQUIT) and let no other process read it: one row for
// every program the build makes, so that a program added without its row
// fails its test. Each program whose row names what it holds calls
// LeaveNoMemoryImage first thing in main, whoever started it (its unit, the
// desktop entry, the terminal, the server, a program starting the key
// service with --daemon): a new program image is dumpable again, so the mark
// is the program's own to set. The row is found when the program is
// compiled, so a program that names no row, or one that holds nothing, does
// not build.
#include <string_view>

namespace quorlen {

struct TProgramMemoryRow {
  const char* program;
  // What of card data its memory may hold; nullptr: neither a card number nor
  // the key (it opens no database and asks the key service for nothing).
  // Every program that holds one is marked undumpable as well
  // (memory_image.h): a process of its own user reads neither
  // /proc/<pid>/mem nor attaches with ptrace, and the kernel hands a crash
  // to no core handler. What the other programs of the system need of it
  // stays open to them: the owner of its sockets (sock_diag, /proc/net/tcp),
  // its /proc/<pid>/status (name, users and groups) and stat.
  const char* holds;
};

inline constexpr TProgramMemoryRow kProgramMemoryRows[] = {
    {"QorlnSrv", "the card numbers of the requests in hand and the card-data key"},
    {"VURazodiru", "the card-data key"},
    {"KdrCom", "the card numbers of the frames it sends the first processor, and the key for its rows"},
    {"FennickCom", "the card numbers of the frames it sends the gift-card processor, and the key for its rows"},
    {"Quorlen", "the card a clerk typed or swiped, and the key"},
    {"QVAPNotCaptured", "the rows it reads and forces, and the key"},
    {"QVConvert", "the history it converts, and the key"},
    // The update check, the restart after a key change, the preparer of a
    // fresh root and the modem line's set-up hold neither.
    {"QVUpgrade", nullptr},
    {"RivuvirUR", nullptr},
    {"QorlnSrvDefaults", nullptr},
    {"FZConfigModem", nullptr},
    {"KDRConfigModem", nullptr},
};

// The row of `program`, which must hold card data or the key.
consteval const TProgramMemoryRow& ProgramMemoryRow(std::string_view program) {
  for (const TProgramMemoryRow& row : kProgramMemoryRows) {
    if (program == row.program) {
      if (row.holds == nullptr) throw "this program holds no card data: it keeps its core limit";
      return row;
    }
  }
  throw "a program that may hold card data needs its row in kProgramMemoryRows";
}

// Leaves no image of this program's memory and none to read: its core limit
// at nothing and the mark. Where the limit cannot be set, says so on
// standard error and goes on, marked.
void LeaveNoMemoryImage(const TProgramMemoryRow& row);

}  // namespace quorlen

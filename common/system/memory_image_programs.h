#pragma once
// Which programs of the system may hold card numbers or the card-data key in
// their memory, and so must leave no image of it at an abnormal end (a
// crash, an abort, SIGQUIT): one row for every program the build makes, so
// that a program added without its row fails its test. Each program whose
// row names what it holds calls LeaveNoMemoryImage first thing in main; the
// row is found when the program is compiled, so a program that names no row,
// or one that holds nothing, does not build.
#include <string_view>

namespace quorlen {

struct TProgramMemoryRow {
  const char* program;
  // What of card data its memory may hold; nullptr: neither a card number nor
  // the key (it opens no database and asks the key service for nothing).
  const char* holds;
  // Marked undumpable as well (memory_image.h). Only the programs a person
  // runs in their own session, beside that person's other programs: the mark
  // keeps those out of the card in hand (its track, its CVV2), which no file
  // holds, and hands a crash to no handler, whether or not it keeps to the
  // limit. The service's programs are not marked: under their units only the
  // service's own processes run as its user, which read the key's file and
  // the database anyway; and where the machine dumps no undumpable process
  // (fs.suid_dumpable 0, Debian's default) systemd-coredump would no longer
  // record their crash in the journal, which with LimitCORE=0 it does,
  // keeping no memory.
  bool undumpable;
};

inline constexpr TProgramMemoryRow kProgramMemoryRows[] = {
    {"QorlnSrv", "the card numbers of the requests in hand and the card-data key", false},
    {"VURazodiru", "the card-data key", false},
    {"KdrCom", "the card numbers of the frames it sends the first processor, and the key for its rows", false},
    {"FennickCom", "the card numbers of the frames it sends the gift-card processor, and the key for its rows", false},
    {"Quorlen", "the card a clerk typed or swiped, and the key", true},
    {"QVAPNotCaptured", "the rows it reads and forces, and the key", true},
    {"QVConvert", "the history it converts, and the key", true},
    // The update check, the restart after a key change, the preparer of a
    // fresh root and the modem line's set-up hold neither.
    {"QVUpgrade", nullptr, false},
    {"RivuvirUR", nullptr, false},
    {"QorlnSrvDefaults", nullptr, false},
    {"FZConfigModem", nullptr, false},
    {"KDRConfigModem", nullptr, false},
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

// Leaves no image of this program's memory: its core limit at nothing (and
// the mark, by its row). Where the limit cannot be set, says so on standard
// error and goes on marked undumpable.
void LeaveNoMemoryImage(const TProgramMemoryRow& row);

}  // namespace quorlen

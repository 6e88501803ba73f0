#pragma once
// What tells the due reversals' watch that a look may find something: the
// system's change notifications of one file (the transaction database,
// where a link program leaves what it asks of the server). Each look costs
// the idle server a wake-up, so it looks only after the file changed; where
// the notifications cannot show every change (none to be had, the folder
// missing at the start, the watch lost, events lost) it is told a change
// every time, and looks as often as its timing allows.
#include <string>

namespace quorlen {

class TWatchedFile {
 public:
  // Watches the file at `path` from now on, through its folder, so that a
  // file made or put in place later is seen as well.
  explicit TWatchedFile(const std::string& path);
  ~TWatchedFile();
  TWatchedFile(const TWatchedFile&) = delete;
  TWatchedFile& operator=(const TWatchedFile&) = delete;

  // Readable when a change may have come; -1 when none is told.
  int Fd() const { return Complete() ? inotify_ : -1; }
  // Whether every change of the file is told.
  bool Complete() const { return inotify_ >= 0 && watch_ >= 0; }
  // Whether the file changed (or may have) since the last call. Never blocks.
  bool Changed();

 private:
  int inotify_ = -1;
  int watch_ = -1;
  std::string name_;
};

}  // namespace quorlen

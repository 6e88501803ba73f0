#pragma once
// What starts the request loop before the next tick: a request file closed
// after writing or renamed into a transaction folder (the process's change
// notifications, folder_watch.h), and a request queued by the listener (a
// signal from its thread). Both end up readable on one descriptor that the
// main thread's event loop watches; the one-second timer stays for folders
// whose file system reports no events and for events that were lost.
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/folder_watch.h"
#include "server/intake/folder_list.h"

namespace quorlen {

class TRequestWake {
 public:
  TRequestWake();
  ~TRequestWake();
  TRequestWake(const TRequestWake&) = delete;
  TRequestWake& operator=(const TRequestWake&) = delete;

  // Readable when a wake-up is waiting; -1 when none can be given (the timer
  // alone then drives the loop).
  int Fd() const { return epoll_; }

  // Watches these folders (as the settings write them) from now on; the
  // same list again costs nothing. Main thread.
  void Watch(const TFolderList& folders);
  // Any thread.
  void Signal();
  // Takes what is waiting; true when it asks for the request loop. Never blocks.
  bool Take();
  // Told of each request file closed by its writer or renamed into a folder
  // (its path on this machine), as the events are taken. Main thread.
  void SetClosed(std::function<void(const std::string& path)> closed) { closed_ = std::move(closed); }
  // Told when notifications were lost (closes among them). Main thread.
  void SetClosesLost(std::function<void()> lost) { lost_ = std::move(lost); }
  // Whether closes are told at all (the system gives notifications).
  bool TellsCloses() const { return listener_ != 0; }
  // Takes the folders' events only (the listener's signal stays). Main thread.
  void TakeFolderEvents();

 private:
  // Reads the notifications waiting (for this object and every other user).
  void ReadEvents();
  // An event of the process's notifications: a request file of a folder
  // watched here wakes the loop (through the signal, whoever read the event).
  void Told(const TFolderWatch::TEvent& event);

  int epoll_ = -1;
  int signal_ = -1;
  int listener_ = 0;
  // Within this object's own reading of the events, and whether one asked
  // for the loop meanwhile.
  bool taking_ = false;
  bool pending_ = false;
  TFolderList watched_;
  std::unordered_set<std::string> paths_;  // the watched folders on this machine
  std::function<void(const std::string&)> closed_;
  std::function<void()> lost_;
};

}  // namespace quorlen

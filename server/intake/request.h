#pragma once
// One pending request, from a request file in a transaction folder or from a
// TCP connection of the request listener. An IP request is shared between the
// listener's connection thread (which waits for the answer) and the main
// thread (which answers it); shared ownership keeps it alive until both have
// let go, whichever finishes first.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace quorlen {

// The listener's side of one TCP connection, as a request sees it. The
// connection thread implements it; the main thread only writes the reply.
class TRequestConnection {
 public:
  virtual ~TRequestConnection() = default;
  virtual bool Connected() const = 0;
  // Sends all bytes in one write; throws on any failure.
  virtual void Write(const std::string& bytes) = 0;
  // The request is done (its reply written, or it failed): the waiting
  // connection wakes at once instead of finding out at its next look.
  virtual void Answered() {}
};

class TRequest {
 public:
  static constexpr int kFileRequest = 1;
  static constexpr int kIPRequest = 2;

  // For a file request the text, the client address and the peer are dropped;
  // for an IP request the file name is replaced by the made-up name that
  // selects its format (TempFileNameFor).
  TRequest(int kind, std::string fileName, std::string clientAddress, std::string requestText,
           std::shared_ptr<TRequestConnection> peer);
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  int GetKind() const { return kind_; }
  // Set once at construction: read in place, for as long as the request lives.
  const std::string& GetRequestText() const { return requestText_; }
  const std::string& GetFileName() const { return fileName_; }
  const std::string& GetClientAddress() const { return clientAddress_; }
  LocalDateTime GetCreated() const { return ToLocal(arrived_); }
  // When the request came, at the clock's full resolution: it takes its turn
  // among the request files by it.
  TimePoint GetArrived() const { return arrived_; }

  // Sends the answer of an IP request followed by EOT in one write; true
  // unless the write failed. Sets done in every case, after the write.
  bool SendReply(const std::string& answer);
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  // Whether SendReply wrote the answer on the connection: false when the
  // client had gone or the write failed.
  bool AnswerDelivered() const { return delivered_.load(std::memory_order_acquire); }

  // Whether the client of an IP request is still there to take its answer
  // (a look at its connection that does not wait); false once the connection
  // thread has let go of it. True for a file request.
  bool ClientConnected();

  // Who answers an IP request, decided once: the request loop, taking its
  // turn at it, or its connection, giving it up (the server's stop, or the
  // limit of its wait) and answering it not sent. Each is true for the one
  // that came first (GiveUp only once); a file request is always the loop's.
  bool TakeTurn();
  bool GiveUp();
  // The loop's turn is over, whatever came of it: the connection stops
  // waiting for an answer that will not come (an error, a client gone).
  void EndTurn();

  // The connection thread calls this when it stops waiting (time-out or
  // shutdown): after it returns no reply is written on its connection, and a
  // reply being written has finished.
  void ReleasePeer();

  // A file request's size as its file was when it was queued: what taking
  // it costs the server's memory, near enough (0 for an IP request).
  void SetFileSize(std::uint64_t size) { fileSize_ = size; }
  std::uint64_t GetFileSize() const { return fileSize_; }

  // A file request whose file its taker renamed to the hold name already:
  // the hold file is then its reader's to read, not to take again.
  void MarkHeld() { held_.store(true, std::memory_order_release); }
  bool IsHeld() const { return held_.load(std::memory_order_acquire); }

  // The made-up name of an IP request in the installation folder:
  // "qviptemp.INP" (256-character fixed record), "qviptemp.QVR" (XML) or
  // "qviptemp.REQ" (comma-separated lines).
  static std::string TempFileNameFor(const std::string& text);

 private:
  std::string requestText_;
  std::string fileName_;
  std::string clientAddress_;
  std::mutex peerLock_;
  std::shared_ptr<TRequestConnection> peer_;
  TimePoint arrived_;
  std::uint64_t fileSize_ = 0;
  int kind_;
  std::atomic<bool> done_{false};
  std::atomic<bool> delivered_{false};
  std::atomic<bool> held_{false};
  enum TTurn : int { kOpen, kTaken, kGivenUp };
  std::atomic<int> turn_{kOpen};
};

// The request loop's turn at an IP request, for as long as it lasts.
class TRequestTurn {
 public:
  explicit TRequestTurn(TRequest& request) : request_(request), taken_(request.TakeTurn()) {}
  ~TRequestTurn() {
    if (taken_) request_.EndTurn();
  }
  TRequestTurn(const TRequestTurn&) = delete;
  TRequestTurn& operator=(const TRequestTurn&) = delete;
  // False: its connection gave it up and answered it already.
  bool Taken() const { return taken_; }

 private:
  TRequest& request_;
  const bool taken_;
};

using TRequestPtr = std::shared_ptr<TRequest>;

}  // namespace quorlen

#pragma once
// The hidden window that other processes find by its class name and post
// messages to. Here it is a Unix-domain socket named after the class below
// the system root's private run folder: "find window" is a socket that
// answers, "post message" sends the message number. The socket is mode 0600
// and only peers of the same user (or root) are heard.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace quorlen {

inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned kShowMonitorMessage = WM_USER + 1;  // 1025
inline constexpr unsigned kShutdownMessage = WM_USER + 2;     // 1026
inline constexpr const char* kMonitorWindowClass = "TfrmMonitorSplash";

std::string MessageWindowPath(const std::string& className);

// True when a window of the class answers.
bool FindWindowOfClass(const std::string& className);
// Posts the message; false when no window of the class answers.
bool PostWindowMessage(const std::string& className, unsigned message);

// Sends the message and waits, at most `bound`, until the program that owns
// the window says it has taken it: a window whose socket still takes
// messages while its program no longer runs them (hung, or ending) does not
// pass for a running one. A program that took the message but will not do
// what it asks says why (Refused, the line in `refusal`).
enum class TSendResult { NoWindow, Taken, NotTaken, Refused };
TSendResult SendWindowMessage(const std::string& className, unsigned message, std::chrono::milliseconds bound,
                              std::string* refusal = nullptr);

// The longest refusal a window sends back; a longer one is cut.
inline constexpr std::size_t kWindowRefusalLimit = 512;

class TMessageWindow {
 public:
  using Handler = std::function<void(unsigned message)>;
  // What the program calls once it has taken a sent message, from any
  // thread; dropped uncalled, the sender hears that it was not taken. Empty
  // for a posted message. Refuse tells the sender instead why the program
  // will not do what the message asks (one line).
  class Taken {
   public:
    Taken() = default;
    explicit Taken(std::function<void(const std::string& refusal)> say) : say_(std::move(say)) {}
    void operator()() const {
      if (say_) say_({});
    }
    void Refuse(const std::string& why) const {
      if (say_) say_(why.empty() ? std::string("refused") : why);
    }
    explicit operator bool() const { return static_cast<bool>(say_); }

   private:
    std::function<void(const std::string& refusal)> say_;
  };
  using TakingHandler = std::function<void(unsigned message, Taken taken)>;

  TMessageWindow() = default;
  ~TMessageWindow();
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;

  // Creates the window; messages are handed to `handler` on the window's own
  // thread (the program moves them to its main thread). False when a window
  // of the class already answers or the socket cannot be made.
  [[nodiscard]] bool Create(const std::string& className, Handler handler);
  // The same, the program saying when it has taken a sent message.
  [[nodiscard]] bool Create(const std::string& className, TakingHandler handler);
  void Destroy();
  bool Exists() const { return fd_ >= 0; }

 private:
  void Run();

  std::string path_;
  TakingHandler handler_;
  int fd_ = -1;
  int stopPipe_[2] = {-1, -1};
  unsigned long inode_ = 0;
  std::thread thread_;
};

}  // namespace quorlen

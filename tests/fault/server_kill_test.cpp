// The real QorlnSrv killed (SIGKILL) at random moments while point-of-sale
// software streams request files of the three formats into two merchant
// folders and sends requests over TCP, started again each time and then left
// to drain. No request is lost and none is answered twice: each request file
// was either answered (its answer read by the point of sale, its own answer
// by the training rule on its amounts) or moved into the dated folder below
// "History" by the next start-up and traced there, and each TCP client got
// its own answer or saw its connection close.
//
// The run's random choices come from a seed, printed with every failure;
// QUORLEN_FAULT_SEED=<seed> repeats them.
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/intake/request_file.h"
#include "server/intake/transact_file_queue.h"
#include "tests/fault/fault_seed.h"
#include "tests/support/pos_clients.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 5;
constexpr char kEOT = '\x04';
const std::string kCard = "4111111111111111";
const std::string kFolders[] = {"Quorlen/Transactions/Merchant1/", "Quorlen/Transactions/Merchant2/"};
const std::string kHistory = "Quorlen/History";
const std::string kReceived = "pos/received/";

enum TFormat { fmCommaSeparated, fmXML, fmFixedRecord };

struct TFormatFiles {
  const char* request;
  const char* hold;
  const char* answer;
};
constexpr TFormatFiles kFiles[] = {{".req", ".hld", ".ans"}, {".QVR", ".QVHLD", ".QVA"}, {".inp", ".pro", ".out"}};

std::string AmountText(int cents) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
  return text;
}

// The training answer: approved when the amount's last digit is even.
bool Approves(int cents) { return cents % 2 == 0; }

// One request of the point of sale, one transaction per amount (a fixed
// record holds one).
struct TPosRequest {
  std::string name;
  TFormat format = fmCommaSeparated;
  int folder = 0;  // the merchant's folder, and over TCP the merchant named
  bool overTcp = false;
  std::vector<int> cents;

  std::string Text() const {
    std::string text;
    for (std::size_t i = 0; i < cents.size(); ++i) {
      const std::string amount = AmountText(cents[i]);
      if (format == fmCommaSeparated) {
        text += "C1," + name + "," + std::to_string(i) + "," + kCard + ",3012," + amount + ",55555,ADDR,123\r\n";
      } else if (format == fmXML) {
        text += "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>" + kCard +
                "</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><REFERENCE>" + name + "-" +
                std::to_string(i) + "</REFERENCE>" + MerchantElements() + "</TRANSACTION>";
      } else {
        std::string record(256, ' ');
        const auto put = [&](std::size_t column, const std::string& value) {
          record.replace(column - 1, value.size(), value);
        };
        put(61, "01");
        put(37, kCard);
        put(57, "1230");  // year and month
        put(64, amount);
        put(190, name);
        text += record;
      }
    }
    if (format == fmXML) text = "<?xml version=\"1.0\"?><QVTRANSACTION>" + text + "</QVTRANSACTION>";
    return text;
  }

  // Whether the answer (a file's, or a reply without its EOT) is this
  // request's own: every transaction answered once, in its order, by the
  // training rule on its amount; or, where a kill came in the middle of the
  // file, those from some line after the first on answered not sent (none of
  // them went anywhere); `why` when it is not.
  bool IsItsAnswer(const std::string& answer, std::string& why) const {
    std::vector<std::string> parts;
    // Whether transaction `i`, answered `text`, is one a kill left not sent.
    bool unsent = false;
    const auto notSent = [&](std::size_t i, const std::string& text) {
      unsent = unsent || (i > 0 && SaysNotSent(text));
      return unsent;
    };
    if (format == fmCommaSeparated) {
      // Each line's echo (the answers are set to repeat ICVerify lines), then its answer.
      std::vector<std::string> lines = SplitLines(answer);
      if (lines.size() != 2 * cents.size()) return Why(why, "answer lines", answer);
      for (std::size_t i = 0; i < cents.size(); ++i) {
        const std::string& echo = lines[2 * i];
        const std::string expected = Approves(cents[i]) ? "\"YTRNING\"" : "\"N Decline training transaction\"";
        const bool answered = notSent(i, lines[2 * i + 1]) ? lines[2 * i + 1].rfind("\"N", 0) == 0
                                                           : lines[2 * i + 1] == expected;
        if (echo.rfind("C1," + name + "," + std::to_string(i) + ",", 0) != 0 ||
            echo.find("," + AmountText(cents[i]) + ",") == std::string::npos || !answered) {
          return Why(why, "line " + std::to_string(i), answer);
        }
      }
      return true;
    }
    if (format == fmXML) {
      std::size_t at = 0;
      for (std::size_t i = 0; i < cents.size(); ++i, ++at) {
        at = answer.find("<TRANSACTION>", at);
        const std::size_t end = answer.find("</TRANSACTION>", at);
        if (at == std::string::npos || end == std::string::npos) return Why(why, "transactions", answer);
        const std::string one = answer.substr(at, end - at);
        const bool off = notSent(i, one);
        const std::string success = Approves(cents[i]) && !off ? "T" : "F";
        if (one.find("<REFERENCE>" + name + "-" + std::to_string(i) + "</REFERENCE>") == std::string::npos ||
            one.find("<RESULT_SUCCESS>" + success + "</RESULT_SUCCESS>") == std::string::npos) {
          return Why(why, "transaction " + std::to_string(i), answer);
        }
      }
      if (answer.find("<TRANSACTION>", at) != std::string::npos) return Why(why, "more transactions", answer);
      return true;
    }
    std::string record = answer;
    while (!record.empty() && (record.back() == '\r' || record.back() == '\n')) record.pop_back();
    const std::string result = Approves(cents[0]) ? "CAPTURED" : "NOT CAPTURED";
    if (record.size() != 128 || record.substr(0, 21) != result + std::string(21 - result.size(), ' ') ||
        record.substr(59, 10) != name + std::string(10 - name.size(), ' ')) {
      return Why(why, "record", answer);
    }
    return true;
  }

  // A request over TCP names its merchant: there are two.
  std::string MerchantElements() const {
    if (!overTcp) return {};
    return "<MERCHANTID>00000000000" + std::to_string(folder + 1) + "</MERCHANTID><MARKETTYPE>R</MARKETTYPE>";
  }

  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  bool Why(std::string& why, const std::string& what, const std::string& answer) const {
    why = name + ": " + what + " not its own in \"" + answer + "\"";
    return false;
  }
};

// A request file of a random format, or a request over TCP, with one to
// three transactions (a fixed record one) of random amounts. Over TCP the
// request names its merchant, which of the three formats only XML can.
TPosRequest RandomRequest(std::mt19937& random, const std::string& name, bool overTcp) {
  TPosRequest request;
  request.name = name;
  request.overTcp = overTcp;
  request.format = overTcp ? fmXML : static_cast<TFormat>(random() % 3);
  request.folder = static_cast<int>(random() % 2);
  // Now and then a long one, which a kill is likelier to interrupt.
  const int count = request.format == fmFixedRecord ? 1
                    : random() % 5 == 0               ? 10 + static_cast<int>(random() % 30)
                                                      : 1 + static_cast<int>(random() % 3);
  for (int i = 0; i < count; ++i) request.cents.push_back(100 + static_cast<int>(random() % 9900));
  return request;
}

class ServerKillTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    PrepareDefaultInstallation(installation_);
    TVSKKDRini merchants;
    ASSERT_TRUE(merchants.AddMerchant("000000000002", "213500", "C:\\Quorlen\\Transactions\\Merchant2", "R"));
    merchants.Save();
    ASSERT_TRUE(ForceDirectories(root_.File(kFolders[1])));
    ASSERT_TRUE(ForceDirectories(root_.File(kReceived)));
    // Comma-separated answers repeat their ICVerify line, so each names its request.
    TMemIniFile settings(TMonitorSetup::FileName());
    settings.WriteString("SETUP", "CCANSWERFILEFORMAT", "2");
    ASSERT_TRUE(settings.UpdateFile());
  }

  std::string RequestPath(const TPosRequest& request, const std::string& extension) const {
    return root_.File(kFolders[request.folder] + request.name + extension);
  }

  // The point of sale writes the request under a hidden name and renames it into place.
  void WriteRequestFile(const TPosRequest& request) {
    const std::string name = request.name + kFiles[request.format].request;
    const std::string hidden = root_.File(kFolders[request.folder] + "." + name);
    ASSERT_TRUE(WriteFileAtomic(hidden, request.Text()));
    ASSERT_EQ(std::rename(hidden.c_str(), RequestPath(request, kFiles[request.format].request).c_str()), 0) << name;
  }

  // Takes the request's answer out of its folder (a rename, so that the
  // start-up cannot move it at the same moment); false while there is none.
  bool TakeAnswer(const TPosRequest& request, std::string& answer) {
    const std::string taken = root_.File(kReceived + request.name + kFiles[request.format].answer);
    if (std::rename(RequestPath(request, kFiles[request.format].answer).c_str(), taken.c_str()) != 0) return false;
    return ReadWholeFile(taken, answer);
  }

  // Whether any file of the request is still in its folder: its answer under
  // its ready name (".NAME.ans.qvh", on its way into place) among them.
  bool InItsFolder(const TPosRequest& request) const {
    const std::string ready = kTemporaryAnswerExtension;
    for (const auto& entry : fs::directory_iterator(root_.File(kFolders[request.folder]))) {
      std::string name = entry.path().filename().string();
      if (!name.empty() && name[0] == '.') name.erase(0, 1);
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && name.substr(dot) == ready && name.find('.') < dot) name.erase(dot);
      if (name.substr(0, name.rfind('.')) == request.name) return true;
    }
    return false;
  }

  // The files of the request that the start-ups moved below "History".
  std::vector<std::string> MovedAside(const TPosRequest& request) const {
    std::vector<std::string> moved;
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(root_.File(kHistory), error)) {
      if (folder.path().filename().string().rfind("Left at start-up ", 0) != 0) continue;
      for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.substr(0, name.rfind('.')) == request.name) moved.push_back(entry.path().string());
      }
    }
    return moved;
  }

  // One request over TCP: the reply up to EOT, or what came before the
  // connection closed. False when nobody listened.
  bool SendOverTcp(const TPosRequest& request, std::string& reply) {
    const int fd = testing::Connect(Port());
    if (fd < 0) return false;
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string text = request.Text() + kEOT;
    const bool sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    reply = sent ? testing::ReadReply(fd) : std::string();
    ::close(fd);
    return true;
  }

  // Whether the server holds a request file (or has answers of one under
  // the temporary name) in either folder.
  bool Holding() const {
    for (const std::string& folder : kFolders) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(root_.File(folder), error)) {
        const std::string extension = entry.path().extension().string();
        for (const char* held : {".hld", ".pro", ".QVHLD", ".qvh"}) {
          if (extension == held) return true;
        }
      }
    }
    return false;
  }

  // Whether the point of sale took the request's answer (`answer`, empty
  // when none), which must be its own, with nothing of it set aside; `aside`
  // receives what the start-ups set aside of it.
  bool Answered(const TPosRequest& request, const std::string& answer, std::vector<std::string>& aside) const {
    aside = MovedAside(request);
    if (answer.empty()) return false;
    std::string why;
    EXPECT_TRUE(request.IsItsAnswer(answer, why)) << why;
    EXPECT_EQ(aside, std::vector<std::string>()) << "answered, and moved aside too";
    return true;
  }

  void KillServer() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }
};

TEST_F(ServerKillTest, NoRequestIsLostOrAnsweredTwice) {
  const unsigned seed = testing::FaultSeed();
  SCOPED_TRACE("QUORLEN_FAULT_SEED=" + std::to_string(seed) + " repeats this run's choices");
  std::mt19937 random(seed);
  StartServer();

  std::mutex lock;
  std::atomic<bool> sending{true};
  std::atomic<bool> doneWriting{false};  // no request file being written any more
  std::atomic<bool> collecting{true};
  std::vector<TPosRequest> files;
  std::vector<std::string> fileAnswers;  // by index of `files`; empty while not taken
  std::vector<std::string> faults;
  int tcpAnswered = 0;
  int tcpClosed = 0;
  int tcpUnheard = 0;

  // The point of sale's files: a new request now and then, answers taken as they come.
  std::thread pointOfSale([&, stream = std::mt19937(seed + 1)]() mutable {
    auto next = std::chrono::steady_clock::now();
    while (collecting) {
      if (!sending) doneWriting = true;
      if (sending && std::chrono::steady_clock::now() >= next) {
        const TPosRequest request = RandomRequest(stream, "F" + std::to_string(files.size()), false);
        {
          std::lock_guard<std::mutex> guard(lock);
          pointOfSaleRequests_.push_back(request.name + kFiles[request.format].request);
          files.push_back(request);
          fileAnswers.emplace_back();
        }
        WriteRequestFile(request);
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50 + stream() % 200);
      }
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::string answer;
        if (fileAnswers[i].empty() && TakeAnswer(files[i], answer)) {
          std::lock_guard<std::mutex> guard(lock);
          fileAnswers[i] = answer.empty() ? std::string("(empty)") : answer;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
  });

  // Two clients over TCP, one request after another.
  std::vector<std::thread> clients;
  for (int c = 0; c < 2; ++c) {
    clients.emplace_back([&, c, stream = std::mt19937(seed + 2 + c)]() mutable {
      for (int n = 0; sending; ++n) {
        const TPosRequest request = RandomRequest(stream, "T" + std::to_string(c) + "-" + std::to_string(n), true);
        std::string reply;
        const bool heard = SendOverTcp(request, reply);
        std::string why;
        {
          std::lock_guard<std::mutex> guard(lock);
          if (!heard) {
            ++tcpUnheard;
          } else if (reply.empty()) {
            ++tcpClosed;
          } else if (reply.back() != kEOT) {
            faults.push_back(request.name + ": a reply without EOT: \"" + reply + "\"");
          } else if (!request.IsItsAnswer(reply.substr(0, reply.size() - 1), why)) {
            faults.push_back(why);
          } else {
            ++tcpAnswered;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(heard ? stream() % 100 : 50));
      }
    });
  }

  // The driver: killed at random moments, started again each time: either
  // a while after the start (the server takes what has arrived once a
  // second), or just after it took a request file.
  for (int k = 0; k < kKills; ++k) {
    if (random() % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(800 + random() % 1700));
    } else {
      (void)Eventually([&] { return Holding(); }, 3s);
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
    }
    KillServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
    LaunchServer();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 500));
  sending = false;
  for (std::thread& client : clients) client.join();
  ASSERT_TRUE(Eventually([&] { return doneWriting.load(); }));

  // Drained: no file of any request left in the folders.
  const bool drained = Eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    for (const TPosRequest& request : files) {
      if (InItsFolder(request)) return false;
    }
    return true;
  }, 60s);
  collecting = false;
  pointOfSale.join();
  EXPECT_TRUE(drained);

  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  const std::string log = Log();
  int answered = 0;
  int moved = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TPosRequest& request = files[i];
    SCOPED_TRACE(request.name + kFiles[request.format].request + " in " + kFolders[request.folder]);
    std::vector<std::string> aside;
    if (Answered(request, fileAnswers[i], aside)) {
      ++answered;
      continue;
    }
    ++moved;
    EXPECT_FALSE(aside.empty()) << "neither answered nor moved aside: lost";
    for (const std::string& file : aside) {
      const std::string traced = "Request file left from the last run moved: " + root_.File(kFolders[request.folder]) +
                                 fs::path(file).filename().string() + " to " + file;
      EXPECT_NE(log.find(traced), std::string::npos) << "not traced: " << traced;
    }
  }
  EXPECT_FALSE(Holding()) << "a hold file or a temporary answer left in a merchant folder";
  EXPECT_GT(answered, 0);
  EXPECT_GT(tcpAnswered, 0);
  std::printf("seed %u: %zu request files (%d answered, %d moved aside at start-up); TCP requests: %d answered, "
              "%d closed by a kill, %d while nobody listened\n",
              seed, files.size(), answered, moved, tcpAnswered, tcpClosed, tcpUnheard);
}

// A point of sale drops 400 requests, 50 a second, while the server is
// killed twice and started again 5 s later each time, as its unit does:
// every request is answered once with its own outcome; none dropped while
// the server was down is set aside. Only a request the kill found held may
// go aside, interrupted, with its hold file.
TEST_F(ServerKillTest, RequestsDroppedWhileTheServerIsDownForARestartAreAnswered) {
  const unsigned seed = testing::FaultSeed();
  SCOPED_TRACE("QUORLEN_FAULT_SEED=" + std::to_string(seed) + " repeats this run's choices");
  std::mt19937 random(seed);
  constexpr int kRequests = 400;
  constexpr auto kEvery = 20ms;
  std::vector<TPosRequest> files;
  for (int i = 0; i < kRequests; ++i) {
    TPosRequest request = RandomRequest(random, "W" + std::to_string(i), false);
    // Short requests: a kill interrupts few of them.
    if (request.cents.size() > 3) request.cents.resize(3);
    files.push_back(request);
    pointOfSaleRequests_.push_back(request.name + kFiles[request.format].request);
  }
  StartServer();

  std::vector<std::string> fileAnswers(files.size());
  std::atomic<int> written{0};
  std::atomic<bool> collecting{true};
  std::thread pointOfSale([&] {
    const auto begin = std::chrono::steady_clock::now();
    while (collecting) {
      while (written < kRequests && std::chrono::steady_clock::now() >= begin + written.load() * kEvery) {
        WriteRequestFile(files[written]);
        ++written;
      }
      for (int i = 0; i < written; ++i) {
        std::string answer;
        if (fileAnswers[i].empty() && TakeAnswer(files[i], answer)) {
          fileAnswers[i] = answer.empty() ? std::string("(empty)") : answer;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
  });

  for (int k = 0; k < 2; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 1000));
    KillServer();
    std::this_thread::sleep_for(5s);
    LaunchServer();
  }
  ASSERT_TRUE(Eventually([&] { return written == kRequests; }, 120s));
  const bool drained = Eventually([&] {
    for (const TPosRequest& request : files) {
      if (InItsFolder(request)) return false;
    }
    return true;
  }, 120s);
  collecting = false;
  pointOfSale.join();
  EXPECT_TRUE(drained) << Log();

  int answered = 0;
  int interrupted = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TPosRequest& request = files[i];
    SCOPED_TRACE(request.name + kFiles[request.format].request + " in " + kFolders[request.folder]);
    std::vector<std::string> aside;
    if (Answered(request, fileAnswers[i], aside)) {
      ++answered;
      continue;
    }
    ++interrupted;
    // Only what the server held when it was killed.
    bool held = false;
    for (const std::string& file : aside) {
      const std::string extension = fs::path(file).extension().string();
      EXPECT_NE(extension, kFiles[request.format].request) << "a request set aside: " << file;
      held = held || extension == kFiles[request.format].hold;
    }
    EXPECT_TRUE(held) << "neither answered nor set aside held: lost";
  }
  EXPECT_FALSE(Holding());
  EXPECT_EQ(answered + interrupted, kRequests);
  // A kill interrupts at most the batch it finds held.
  EXPECT_LE(interrupted, 2 * static_cast<int>(TTransactFileQueue::kTurn)) << Log();
  std::printf("seed %u: %d requests, %d answered, %d interrupted by a kill\n", seed, kRequests, answered,
              interrupted);
}

}  // namespace
}  // namespace quorlen

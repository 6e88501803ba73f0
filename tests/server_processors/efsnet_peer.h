/*
 * Runs a Python HTTPS service as a child process and reads back the XML record of the requests it
 * saw. The constructor passes the child its paths and then polls the port file, and the destructor
 * kills the child. Calls and Count load the record file anew each time, so a test sees what had
 * been written by that moment. Port stays 0 when the service did not report one in time, and the
 * URLs are built from it regardless.
 */
#pragma once
// The simulated EFSNet service (tests/peers/efsnet_service.py), started for
// one test with a script of its answers, and what it recorded of the
// requests it saw.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/system_root.h"

namespace quorlen::testing {

inline std::string PeersDir() {
  // Two steps up from this header lead from tests/server_processors to tests, and the peers folder
  // lies beside it.
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "peers").string();
}
inline std::string TestCaBundle() { return PeersDir() + "/tls/ca.pem"; }

struct RecordedCall {
  std::string method;
  std::string refused;                                      // the service's reason when it refused the call
  std::vector<std::pair<std::string, std::string>> params;  // name, value (UTF-8)
};

class EfsNetService {
 public:
  // `folder` (created) holds the script, the port file and the record.
  EfsNetService(const std::string& folder, const std::string& scriptJson = "{}", bool unknownCa = false)
      : record_(folder + "/efsnet-record.xml") {
    const std::string script = folder + "/efsnet-script.json";
    const std::string portFile = folder + "/efsnet-port";
    // The folder must exist before the script is written. Files left by an earlier service in the
    // same folder must go before the spawn: the old port would be taken for the new one, and old
    // requests would be counted.
    ForceDirectories(folder);
    ::unlink(portFile.c_str());
    ::unlink(record_.c_str());
    (void)WriteFileAtomic(script, scriptJson);
    const std::string host = unknownCa ? "unknown-host" : "host";
    std::vector<std::string> argv = {"/usr/bin/python3"};
    if (::access(argv[0].c_str(), X_OK) != 0) argv = {"/usr/bin/env", "python3"};
    for (const std::string& a :
         {PeersDir() + "/efsnet_service.py", std::string("--cert"), PeersDir() + "/tls/" + host + ".pem",
          std::string("--key"), PeersDir() + "/tls/" + host + ".key", std::string("--port-file"), portFile,
          std::string("--record"), record_, std::string("--script"), script}) {
      argv.push_back(a);
    }
    int error = 0;
    pid_ = SpawnProcess(argv, "", error);
    // Waits about 10 seconds at most, 1000 tries of 10 ms. A missing or still empty port file
    // gives 0 and is tried again; a failed spawn skips the wait.
    for (int i = 0; pid_ > 0 && i < 1000 && port_ == 0; ++i) {
      std::string text;
      if (ReadWholeFile(portFile, text)) port_ = std::atoi(text.c_str());
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~EfsNetService() {
    // The guard matters because kill with -1 would signal every process the user may signal. The
    // waitpid reaps the child so that no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would kill and reap the same process a second time.
  EfsNetService(const EfsNetService&) = delete;
  EfsNetService& operator=(const EfsNetService&) = delete;

  int Port() const { return port_; }
  std::string Base(const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  std::string DescriptionUrl() const { return Base() + "/efsnet.asmx?WSDL"; }

  // Every request seen (description fetches, calls, result-file fetches).
  int Requests() const { return Count(""); }
  int DescriptionFetches() const { return Count("description"); }
  int FileFetches() const { return Count("fetch"); }
  std::vector<RecordedCall> Calls() const {
    std::vector<RecordedCall> calls;
    pugi::xml_document record;
    // The extra flag keeps a value made only of blanks, which pugixml would otherwise drop and
    // report as empty. If the file cannot be loaded the document stays empty, and so does the
    // list.
    record.load_file(record_.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    for (pugi::xml_node call : record.child("record").children("call")) {
      RecordedCall c{call.attribute("method").value(), call.attribute("refused").value(), {}};
      for (pugi::xml_node p : call.children("param"))
        c.params.emplace_back(p.attribute("name").value(), p.text().get());
      calls.push_back(c);
    }
    return calls;
  }
  RecordedCall LastCall() const {
    const std::vector<RecordedCall> calls = Calls();
    return calls.empty() ? RecordedCall{} : calls.back();
  }

 private:
  int Count(const char* kind) const {
    pugi::xml_document record;
    record.load_file(record_.c_str());
    int n = 0;
    for (pugi::xml_node event : record.child("record").children()) {
      // An empty kind matches each element under the root, which is how Requests counts all of
      // them.
      if (*kind == '\0' || std::string(event.name()) == kind) ++n;
    }
    return n;
  }

  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing

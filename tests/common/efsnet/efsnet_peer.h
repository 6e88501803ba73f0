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
#include "tests/support/build_dir.h"

namespace quorlen::testing {

inline std::string PeersDir() {
  return SourceDir() + "/tests/peers";
}
inline std::string TestCaBundle() { return PeersDir() + "/tls/ca.pem"; }

// Starts a peer of tests/peers serving TLS with the test CA's host certificate
// (or with one of a CA nobody trusts) and waits for its port file; `port`
// stays 0 when it did not come up.
inline pid_t StartTlsPeer(const std::string& program, bool unknownCa, const std::string& portFile,
                          const std::vector<std::string>& arguments, int& port) {
  const std::string host = unknownCa ? "unknown-host" : "host";
  std::vector<std::string> argv = {"/usr/bin/python3"};
  if (::access(argv[0].c_str(), X_OK) != 0) argv = {"/usr/bin/env", "python3"};
  for (const std::string& a : {PeersDir() + "/" + program, std::string("--cert"), PeersDir() + "/tls/" + host + ".pem",
                               std::string("--key"), PeersDir() + "/tls/" + host + ".key", std::string("--port-file"),
                               portFile}) {
    argv.push_back(a);
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int error = 0;
  const pid_t pid = SpawnProcess(argv, "", error);
  for (int i = 0; pid > 0 && i < 1000 && port == 0; ++i) {
    std::string text;
    if (ReadWholeFile(portFile, text)) port = std::atoi(text.c_str());
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

struct RecordedCall {
  std::string method;
  std::string refused;                                      // the service's reason when it refused the call
  std::vector<std::pair<std::string, std::string>> params;  // name, value (UTF-8)
  std::string transaction;                                  // the answer's TransactionID and ResultCode,
  std::string result;                                       // recorded before it went
};

class EfsNetService {
 public:
  // `folder` (created) holds the script, the port file and the record.
  EfsNetService(const std::string& folder, const std::string& scriptJson = "{}", bool unknownCa = false)
      : record_(folder + "/efsnet-record.xml") {
    const std::string script = folder + "/efsnet-script.json";
    const std::string portFile = folder + "/efsnet-port";
    ForceDirectories(folder);
    ::unlink(portFile.c_str());
    ::unlink(record_.c_str());
    (void)WriteFileAtomic(script, scriptJson);
    pid_ = StartTlsPeer("efsnet_service.py", unknownCa, portFile, {"--record", record_, "--script", script}, port_);
  }
  ~EfsNetService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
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
    record.load_file(record_.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    for (pugi::xml_node call : record.child("record").children("call")) {
      RecordedCall c{call.attribute("method").value(), call.attribute("refused").value(), {},
                     call.attribute("transaction").value(), call.attribute("result").value()};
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
      if (*kind == '\0' || std::string(event.name()) == kind) ++n;
    }
    return n;
  }

  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quorlen::testing

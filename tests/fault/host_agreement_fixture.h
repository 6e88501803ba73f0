#pragma once
// The real QorlnSrv and KdrCom selling over the first processor's IP link to
// its simulated host, or the real QorlnSrv selling to the simulated EFSNet
// service; each approves every sale as the processor does and keeps its
// record of every charge (host_agreement.h).
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tests/common/efsnet/efsnet_peer.h"
#include "tests/fault/host_agreement.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen::testing {

class HostAgreementTest : public quorlen::TWLServerTest {
 protected:
  // `hostFolder`: where the host keeps its script and record (another
  // machine's disk: by default a folder of the root the system never fills).
  // `script`: the host's options (tests/peers/tarnwell_host.py).
  void InstallOverIp(const std::string& hostFolder = {}, const std::string& script = R"({"approve": true})") {
    host_ = std::make_unique<TarnwellIpHost>(hostFolder.empty() ? root_.File("ip-host") : hostFolder, script);
    ASSERT_NE(host_->Port(), 0);
    pointOfSaleRequests_.push_back("host-record");
    merchantKeys_ = {{"COMM TYPE", "COMMTYPEPRIMARY", "IP"},
                     {"COMM TYPE", "COMMTYPESECONDARY", "IP"},
                     {"IP DETAILS", "IPTYPE", "IPSSL"},
                     {"IP DETAILS", "IPSSLADDRESS_PRIMARY", "127.0.0.1"},
                     {"IP DETAILS", "IPSSLADDRESS_SECONDARY", "127.0.0.1"},
                     {"IP DETAILS", "IPPort", std::to_string(host_->Port())},
                     {"IP LINK", "CABUNDLE", TestCaBundle()}};
    InstallCalls({R"({"approve": true})"});
  }

  // The server with EFSNet as its processor, against the simulated service
  // behaving as the processor does and recording every call with its outcome
  // (or as `script` says; in `serviceFolder`: by default a folder of the root
  // the system never fills); `beforeStart` runs once the key service is up.
  // With `gift` the gift cards go to the service too.
  void InstallEfsNet(const std::string& script = R"({"simulate": true})",
                     const std::function<void()>& beforeStart = {}, const std::string& serviceFolder = {},
                     bool gift = false) {
    efsnet_ = std::make_unique<EfsNetService>(serviceFolder.empty() ? root_.File("efsnet") : serviceFolder, script);
    ASSERT_NE(efsnet_->Port(), 0);
    PrepareDefaultInstallation(installation_);
    TDefaultEFSNet service;
    service.serverLocation = efsnet_->DescriptionUrl();
    service.caBundle = TestCaBundle();
    service.gift = gift;
    PrepareDefaultEFSNet(installation_, service);
    pointOfSaleRequests_.push_back("efsnet-record.xml");
    training_ = false;
    StartKeyService();
    if (beforeStart) beforeStart();
    LaunchServer();
  }

  // The requests that have reached the host so far.
  std::size_t HostCalls() const { return efsnet_ ? efsnet_->Calls().size() : host_->Details("message").size(); }
  // Every request that reached the host has its answer (the first
  // processor's link server carries on with a killed server's call).
  bool HostSettled() const {
    return efsnet_ || host_->Details("message").size() == host_->Details("reply").size();
  }

  void KillServer() {
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

  // The host's record, the rows and what the points of sale were told agree.
  void ExpectAgreement(const TSaleStream& stream) {
    for (const std::string& name : stream.RequestFiles()) pointOfSaleRequests_.push_back(name);
    std::string summary;
    const TProcessorRows& rows = efsnet_ ? kEfsNetRows : kFirstProcessorRows;
    const std::vector<std::string> faults =
        Disagreements(efsnet_ ? HostCharges(*efsnet_) : HostCharges(*host_), ProcessorRows(rows), stream.Sales(),
                      summary, rows.Approved);
    std::printf("%s\n", summary.c_str());
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }

  // The host: the first processor's, or EFSNet.
  std::unique_ptr<TarnwellIpHost> host_;
  std::unique_ptr<EfsNetService> efsnet_;
};

}  // namespace quorlen::testing

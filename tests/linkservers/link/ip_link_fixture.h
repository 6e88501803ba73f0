#pragma once
// KdrCom's host link over IP: the settings file of an IP line, the host's IP
// side (tests/peers/tarnwell_host.py) and an engine of the test's own.
#include <filesystem>
#include <memory>
#include <string>

#include "tests/linkservers/link/host_link_fixture.h"
#include "tests/support/build_dir.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen::testing {

inline std::string TestCaBundle() {
  return SourceDir() + "/tests/peers/tls/ca.pem";
}

// The [IP DETAILS] and [IP LINK] keys of one IP line ("KEY=value" lines).
struct TIpLine {
  std::string Details;
  std::string Link = "CONNECTTIMEOUT=3000\r\nRECEIVETIMEOUT=3000\r\nCABUNDLE=" + TestCaBundle() + "\r\n";
};

// The IP line to the host at 127.0.0.1 on `port`, over TLS.
inline TIpLine VpnLine(int port) {
  return {"IPTYPE=IPVPN\r\nIPADDRESS=127.0.0.1\r\nIPPort=" + std::to_string(port) + "\r\n"};
}

class IpLinkTest : public HostLinkTest {
 protected:
  void TearDown() override {
    engine_.reset();
    host_.reset();
    HostLinkTest::TearDown();
  }

  void IpSettings(const TIpLine& line) {
    root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=IP\r\n[LOGFILE]\r\nLOG=YES\r\n[IP DETAILS]\r\n" +
                                      line.Details + "[IP LINK]\r\n" + line.Link);
  }
  // The host with `script` (its options and "tls") and an engine of the test's own.
  void StartIpHost(const std::string& script) {
    host_ = std::make_unique<TarnwellIpHost>(root_.File("host-" + std::to_string(++peers_)), script);
    ASSERT_NE(host_->Port(), 0);
    IpSettings(VpnLine(host_->Port()));
    StartEngine();
  }
  void StartEngine() {
    engine_ = std::make_unique<VskComm>(KdrComLink());
    ASSERT_TRUE(engine_->StartCommThread());
  }
  std::vector<std::string> IpMessages() const { return Bytes(host_->Details("message")); }

  std::unique_ptr<TarnwellIpHost> host_;
};

}  // namespace quorlen::testing

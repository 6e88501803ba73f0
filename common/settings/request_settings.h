#pragma once
// The settings a request is processed under. Every request used to make its
// own server, merchant and gift settings objects, and with them copy every
// merchant's entry: work that grew with the merchant folders and cost a
// drain as much as reading the request. A look at the settings files by a
// pass of the request loop serves the passes that begin within a look's time
// (settings_pass.h), so the objects made for the first request of such a
// pass serve the requests of every pass on this thread within that time,
// read-only, until a settings file changes (this process's fail-over to the
// modem or batch number, another program's edit as the change notifications
// tell it): then the next request reads them again. An edit the
// notifications cannot tell is seen by the first pass a look's time later;
// outside a pass each call reads them afresh. The request's checks, its
// receipt fields and its answer file take their server settings from here
// too, each of them having made its own settings object for one value.
#include <memory>

namespace quorlen {

class TMonitorSetup;
class TVSKKDRini;
class TGiftIni;

struct TRequestSettings {
  std::shared_ptr<const TMonitorSetup> server;
  std::shared_ptr<const TVSKKDRini> merchants;
  std::shared_ptr<const TGiftIni> gift;
};

// Raises what loading the server settings raises (a file that exists but
// cannot be read); nothing is kept then.
TRequestSettings CurrentRequestSettings();

}  // namespace quorlen

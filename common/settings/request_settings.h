#pragma once
// The settings a request is processed under. Every request used to make its
// own server, merchant and gift settings objects, and with them copy every
// merchant's entry: work that grew with the merchant folders and cost a
// drain as much as reading the request. The request loop looks at each
// settings file once per pass anyway (settings_pass.h), so within one pass
// on this thread the objects made for its first request serve the rest,
// read-only, until this process writes a settings file (a fail-over to the
// modem, a batch number): then the next request reads them again. Outside a
// pass each call reads them afresh, so an edit on disk is seen by the next
// request as before. The request's checks, its receipt fields and its answer
// file take their server settings from here too, each of them having made its
// own settings object for one value.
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

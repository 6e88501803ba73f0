#pragma once
// The card-data key in hand before a request's card data is stored or sent.
// A program that cannot get the installation's key from a trusted key service
// declines the request with the reason instead of taking any other key, says
// so once per episode, and takes requests again once the service is back.
#include <functional>
#include <string>

namespace quorlen {

// True when `probe` gets the key (by default: a TQVEncrypt of the current
// key, which asks the service until it has answered once). When it cannot,
// `text` is the decline's text ("The card data key cannot be read: the key
// service is not running", or "... is not trusted"), and the first refusal of
// an episode traces "ERROR: <operation>- <text>" (with whoever holds the
// service's port, when that is why) and writes an audit entry under
// `eventSource`; further refusals stay quiet until the key could be had again.
// A probe that returns false stands for a service that is not running.
bool CardDataKeyReady(const std::string& operation, const std::string& eventSource, std::string& text,
                      const std::function<bool()>& probe = {});

}  // namespace quorlen

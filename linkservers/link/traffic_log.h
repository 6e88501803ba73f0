#pragma once
// The host traffic log "txrx.log" in the server's folder: what went to the
// host, what came back and what the line did, one entry each, written only
// while the settings file's LOG flag is on (read again for every entry). The
// line hands in the texts to log; no raw message goes into the file.
//
// An entry: "\n(NNN)" with the length of the header, the header
// "MM/DD/YYYY hh:mm:ss.mmm <TAG>" (TAG "XMT" sent, "RCV" received, three
// blanks for events), then "(NNN)" with the length of the data and the data.
// KdrCom logs a sent message only up to and including its third field
// separator, followed by "...": what comes after carries the card. An
// e-check message has no separators; it is logged up to ":SPKT:" and the
// kind that follows, never with its check and identification data. A received
// frame that is our own request come back (it begins "*02") is cut the same
// way. Whatever text an entry is given, sent, received or an event, it goes
// into the file through the one masker of the link servers (MaskedLogText):
// every card number masked and the text cut to a bounded length, so that no
// frame shows a card because the wrong request's texts were in hand. The file
// is created readable by its owner and group only and each entry goes
// straight to it; past its bound it is moved aside as the server's trace is
// (log_file_appender.h).
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_file_appender.h"

namespace quorlen {

struct TLinkDialect;

class CTxRxLog {
 public:
  explicit CTxRxLog(const TLinkDialect& dialect);
  CTxRxLog(const CTxRxLog&) = delete;
  CTxRxLog& operator=(const CTxRxLog&) = delete;

  void Sent(std::string_view text) { Entry("XMT", text); }
  void Received(std::string_view text) { Entry("RCV", text); }
  void Event(std::string_view text) { Entry("", text); }
  // The entry of an exchange that got no answer: "Request Timed out".
  void TimedOut();

  // What KdrCom's sent entry holds of a message.
  static std::string SentPart(std::string_view message);
  // What KdrCom's received entry holds of an answer: as the one masker
  // gives it, or as SentPart when it is our own request come back.
  static std::string ReceivedPart(std::string_view answer);
  // A message as one line of text: an FS shown as "|", every other byte
  // outside the printable ones as "<hh>".
  static std::string Printable(std::string_view message);

 private:
  void Entry(const char* tag, std::string_view data);

  const TLinkDialect& dialect_;
  std::mutex mutex_;
  TLogFileAppender file_{TLogSink::LinkTraffic};
};

}  // namespace quorlen

#include "linkservers/link/traffic_log.h"

#include <fmt/format.h>

#include <cctype>
#include <utility>

#include "linkservers/link/link_dialect.h"
#include "linkservers/link/ms_since_midnight.h"
#include "linkservers/support/record_texts.h"
#include "platform/clock.h"
#include "platform/logged_text.h"

namespace quorlen {

namespace {

constexpr char kFS = 0x1C;
constexpr int kSeparatorsShown = 3;
constexpr std::string_view kECheckMark = ":SPKT:";
constexpr std::string_view kCut = "...";
// Every request of ours begins with it; no answer does.
constexpr std::string_view kRequestPrefix = "*02";

}  // namespace

CTxRxLog::CTxRxLog(const TLinkDialect& dialect) : dialect_(dialect) {
  // The file is there from the start, as the line context opens it; one
  // left past its bound by an earlier run is moved aside now.
  (void)file_.AppendLines(dialect.TrafficLog, {});
}

std::string CTxRxLog::SentPart(std::string_view message) {
  int separators = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == kFS && ++separators == kSeparatorsShown) return std::string(message.substr(0, i + 1)) + std::string(kCut);
  }
  std::size_t end = message.size();
  if (const std::size_t mark = message.find(kECheckMark); mark != std::string_view::npos) {
    end = mark + kECheckMark.size();
    while (end < message.size() && std::isalnum(static_cast<unsigned char>(message[end]))) ++end;
  }
  return std::string(message.substr(0, end)) + std::string(kCut);
}

std::string CTxRxLog::ReceivedPart(std::string_view answer) {
  if (answer.starts_with(kRequestPrefix)) return SentPart(answer);
  return MaskedLogText(answer);
}

std::string CTxRxLog::Printable(std::string_view message) {
  std::string shown;
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == kFS) {
      shown += '|';
    } else if (byte < 0x20 || byte > 0x7E) {
      shown += fmt::format("<{:02X}>", byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

void CTxRxLog::TimedOut() { Entry("", "Request Timed out"); }

void CTxRxLog::Entry(const char* tag, std::string_view data) {
  if (!dialect_.ShouldLog()) return;
  const std::string shown = LoggedLine(TLogSink::LinkTraffic, data);
  const LocalDateTime t = LocalNow();
  const std::string header = fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}.{:03} <{:3.3}>", t.month, t.day, t.year,
                                         t.hour, t.minute, t.second, GetMsSinceMidnight() % 1000, tag);
  std::string entry = fmt::format("\n({:03})", header.size()) + header + fmt::format("({:03})", shown.size());
  entry.append(shown);
  // A log that cannot be written loses the entry; the exchange goes on.
  const std::lock_guard lock(mutex_);
  (void)file_.AppendLines(dialect_.TrafficLog, std::move(entry));
}

}  // namespace quorlen

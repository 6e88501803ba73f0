#pragma once
// Gift-card requests with everyday arguments, a settings file with known ids
// and a fixed date, and the packing of a message for comparison. Arguments
// are tuples, joined as a constructor takes them; messages are written with
// "|" for each field separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>

#include "FZCom/messages/loyalty_requests.h"
#include "FZCom/messages/stored_value_requests.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

using std::string;

class FZRequestTest : public TempRootTest {
 protected:
  void SetUp() override {
    root_.Write("FZ/FZCOM.INI", "[MERCHANT DETAILS]\nCLIENTID=CLIENT1\nSTORENUMBER=0001\n");
    FixClock(2026, 12, 13, 18, 45, 7);
  }
};

// "|" as FS.
inline string Fs(string text) {
  std::replace(text.begin(), text.end(), '|', CFZRequest::kFS);
  return text;
}

// The message behind its length, in "|" notation.
inline string WithLength(const string& rest) {
  const string length = std::to_string(rest.size() + 4);
  return string(4 - length.size(), '0') + length + rest;
}

// The Transaction Header and Register Header groups of a message for the
// settings and date above, batch 1, reference 2 and sales person 3.
inline string Head(const string& code, const string& indicator, const string& reg = "12", const string& recon = "|") {
  return "A0100 |FZ|" + code + "0000CLIENT1|0001|" + reg + "|202612131201011|2|3|" + recon + "|         " + indicator;
}

struct TPacked {
  int result = 0;
  string message;  // in "|" notation
  string log;
};

// Packs as the interface does: PackSV for a stored-value request, Pack for a loyalty one.
template <class Request>
TPacked PackOf(Request& request, const string& code) {
  std::array<char, CFZRequest::kMessageSize> out{};
  std::int32_t length = 0;
  TPacked packed;
  if constexpr (std::derived_from<Request, CSVRequest>) {
    packed.result = request.PackSV(out, length, code);
  } else {
    packed.result = request.Pack(out, length, code);
  }
  if (packed.result != 0) return packed;
  packed.message.assign(out.data(), static_cast<std::size_t>(length));
  std::replace(packed.message.begin(), packed.message.end(), CFZRequest::kFS, '|');
  packed.log = request.GetLogText();
  std::replace(packed.log.begin(), packed.log.end(), CFZRequest::kFS, '|');
  return packed;
}

template <class Request, class Arguments>
TPacked Packed(const Arguments& arguments, const string& code) {
  auto request = std::make_from_tuple<Request>(arguments);
  return PackOf(request, code);
}

// Reconciliation id and amount, register, batch, reference, sales person,
// input type and account: the leading arguments of every request.
inline auto Leading(const string& account = "6000", std::int32_t type = 1, const string& reg = "12") {
  return std::tuple<string, string, string, string, string, string, std::int32_t, string>("", "", reg, "1", "2", "3",
                                                                                          type, account);
}
// Registration data and purchase amount: the rest of the stored-value leading ten.
inline auto SVAmount(const string& regData = "RD1", const string& purchase = "1500") {
  return std::tuple<string, string>(regData, purchase);
}
inline auto SVLeading(const string& account = "6000", std::int32_t type = 1, const string& reg = "12") {
  return std::tuple_cat(Leading(account, type, reg), SVAmount());
}
// Registration data, purchase amount, points and point conversion.
inline auto LoyAmount() { return std::tuple<string, string, string, string>("RD1", "1500", "15", "PC"); }

struct TDemographics {
  string prefix = "MR", first = "JOHN", last1 = "SMITH", last2 = "", privacy = "Y";

  auto Arguments() const {
    return std::tuple<string, string, string, string, string, string, string, string, string, string, string, string,
                      string, string, string, string, string>(prefix, first, "Q", last1, last2, "JR", "1 MAIN ST",
                                                              "APT 2", "SPRINGFIELD", "IL", "62701", "USA", "5551234",
                                                              "5555678", "J@X.COM", "19700101", privacy);
  }
  // As sent: a lone last name moves into the second place; an empty privacy is a blank.
  string Sent() const {
    const bool move = last2.empty();
    return (prefix + "|" + first + "|Q|" + (move ? "" : last1) + "|" + (move ? last1 : last2) +
            "|JR|1 MAIN ST|APT 2|SPRINGFIELD|IL|62701|USA|5551234|5555678|J@X.COM|19700101|" +
            (privacy.empty() ? " " : privacy)) +
           string(17, ' ');
  }
};

// A stored-value batch close-out of totals 7 and 0 with the summary count and packet lists.
template <class Types, class Counts, class Amounts>
auto SVBatch(const char* count, const Types& types, const Counts& counts, const Amounts& amounts) {
  return std::tuple_cat(std::tuple("", "", "12", "1", "2", "3", "7", "0", count), std::tuple(types, counts, amounts));
}

// Product count, type, data, amount, conversion and points.
inline auto Product(const string& count = "1") {
  return std::tuple<string, string, string, string, string, string>(count, "A", "DATA", "100", "2", "200");
}
inline const string kProductSent = " 1 ADATA|100|2|200| ";

}  // namespace quorlen::testing

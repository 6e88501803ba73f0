#pragma once
// KdrCom's Retail object in this process over a host link fixture (modem or
// IP): a transaction database made by the store's own schema routines, the
// key service whose key encrypts the stored card data, and what a test reads
// back (error text, stored columns, the engine's last request, messages).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "KDRCom/com/retail.h"
#include "common/store/qv_database.h"
#include "platform/error_info.h"
#include "tests/support/running_key_service.h"

namespace quorlen::testing {

// A text as a JSON string's contents.
inline std::string Json(const std::string& text) {
  std::string out;
  for (const char c : text) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
    out += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? std::string(1, c) : std::string(escaped);
  }
  return out;
}

// The message a request sends.
template <typename Request>
std::string MessageOf(Request request) {
  std::array<char, CRequest::kMessageSize> buffer{};
  std::int32_t length = 0;
  EXPECT_EQ(request.GetMessage(buffer, length), 0);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

template <typename LinkTest>
class RetailTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ASSERT_TRUE(ForceDirectories(this->root_.File("Quorlen/History")));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
    service_ = std::make_unique<RunningKeyService>();
    ASSERT_TRUE(service_->Running());
  }
  void TearDown() override {
    service_.reset();
    LinkTest::TearDown();
  }

  std::unique_ptr<CRetail> Retail() {
    ClearThreadErrorInfo();
    return std::make_unique<CRetail>(*this->engine_);
  }
  static std::string ErrorText() {
    std::string text;
    return TakeThreadErrorInfo(text) ? text : "<none>";
  }
  // The refusal's text: the table's own, and where it is "Invalid parameter
  // passed" the parameter refused and why behind it in brackets.
  static void ExpectRefusalText(const std::string& text, const std::string& expected) {
    if (expected != "Invalid parameter passed") {
      EXPECT_EQ(text, expected);
      return;
    }
    EXPECT_EQ(text.rfind(expected + " (", 0), 0u) << text;
    EXPECT_GT(text.size(), expected.size() + 3) << text;
    EXPECT_EQ(text.back(), ')') << text;
  }
  std::vector<std::string> Column(const std::string& column) {
    db_->Exec("select " + column + " from qvtransaction order by qvid");
    std::vector<std::string> values;
    for (bool row = db_->First(); row; row = db_->Next()) values.push_back(db_->Column(1).AsString());
    return values;
  }
  std::string LastRequest() {
    std::array<char, VskComm::kMessageSize> buffer{};
    std::int32_t length = 0;
    this->engine_->GetLastRequest(buffer, length);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
  }

  std::unique_ptr<RunningKeyService> service_;
  std::unique_ptr<TQVDatabase> db_;
};

}  // namespace quorlen::testing

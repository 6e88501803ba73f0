/*
 * Turns a row of element names and a list of values into the text of an e-check request.
 * FindECheckLayout picks the row by type, and BuildECheckRequest pairs names and values by
 * position.
 */
#include "common/submission/echeck_requests.h"

#include <array>

#include "common/submission/request_lines.h"
#include "common/submission/xml_request.h"

namespace quorlen {

namespace {

// The order must match the argument list of WriteECheckVerify; reordering one side alone mislabels
// values without an error.
constexpr const char* kVerify[] = {"CHECKTYPE",      "CHECKIDTYPE", "CHECKID",   "STATE",  "CHECKENTRY",
                                   "CHECKROUTINGNO", "CHECKACCOUNTNO", "CHECKNO", "CHECKMICR", "AMOUNT",
                                   "SALEAMOUNT",     "CLERK",       "MERCHANTID"};
constexpr const char* kOverride[] = {"CHECKIDTYPE", "CHECKID",    "STATE", "CHECKMICR",
                                     "AMOUNT",      "SALEAMOUNT", "CLERK", "MERCHANTID"};
constexpr const char* kVoid[] = {"CHECKMICR", "AMOUNT", "SALEAMOUNT", "CLERK", "MERCHANTID"};
constexpr const char* kDeposit[] = {"DEPOSIT_AUTHCOUNT",  "DEPOSIT_AUTHAMOUNT", "DEPOSIT_VOIDCOUNT",
                                    "DEPOSIT_VOIDAMOUNT", "CLERK",              "MERCHANTID"};

// The rows only point at the arrays above, which live as long as the program.
constexpr auto kLayouts = std::to_array<TECheckLayout>({
    {"WriteECheckVerify", "ECHECK_VERIFY", kVerify},
    {"WriteECheckOverride", "ECHECK_OVERRIDE", kOverride},
    {"WriteECheckVoid", "ECHECK_VOID", kVoid},
    {"WriteECheckDeposit", "ECHECK_DEPOSIT", kDeposit},
});

}  // namespace

std::span<const TECheckLayout> ECheckLayouts() { return kLayouts; }

const TECheckLayout* FindECheckLayout(const std::string& type) {
  for (const TECheckLayout& layout : kLayouts) {
    if (type == layout.type) return &layout;
  }
  return nullptr;
}

std::string BuildECheckRequest(const TECheckLayout& layout, const std::vector<std::string>& arguments,
                               const LocalDateTime& now) {
  // Must come before the loop, which indexes elements by the number of arguments without a check
  // of its own.
  CheckWriterArguments(layout.writer, layout.elements.size(), arguments.size());
  TXMLRequest request;
  request.AddField("TRANSACTIONTYPE", layout.type);
  for (std::size_t i = 0; i < arguments.size(); ++i) request.AddField(layout.elements[i], arguments[i]);
  // In this format "nn" is the minutes, because "mm" is the month.
  request.AddField("REFERENCE", FormatDateTime("mm-dd-yy hh:nn:ss", now));
  request.AppendRoot();
  return request.GetText();
}

}  // namespace quorlen

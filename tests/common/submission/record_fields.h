#pragma once
// What a test expects of the record the server's reader fills: the field's
// name, the field and its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/qv_tran.h"

namespace quorlen::testing {

struct TRecordField {
  const char* name;
  std::string TQVTran::*field;
  std::string value;
};
#define RECORD_FIELD(name, value) ::quorlen::testing::TRecordField{#name, &TQVTran::name, value}

inline void ExpectRecord(const TQVTran& tran, const std::vector<TRecordField>& fields) {
  for (const TRecordField& field : fields) EXPECT_EQ(tran.*field.field, field.value) << field.name;
}

}  // namespace quorlen::testing

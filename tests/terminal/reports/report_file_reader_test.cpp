/*
 * Checks how a report line is split into fields and how a reader walks a file row by row, with
 * commas, doubled quotes and line breaks allowed inside a quoted field. A position taken between
 * two reads can be given to Seek later, which brings the same row back.
 */
#include "terminal/reports/report_file_reader.h"

#include <gtest/gtest.h>

#include "common/base/qv_exception.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using Fields = std::vector<std::string>;

TEST(ReportFileReaderTest, SplitsFieldsAndReadsQuotes) {
  const struct {
    const char* line;
    Fields fields;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"", {""}},
      {",,", {"", "", ""}},
      {"\"Smith, J\",10", {"Smith, J", "10"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\",end", {"", "end"}},
      {"a\"b,c", {"a\"b", "c"}},
      {" spaced , kept ", {" spaced ", " kept "}},
      {"\"two\nlines\",x", {"two\nlines", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitReportLine(c.line), c.fields) << c.line;
}

TEST(ReportFileReaderTest, ReadsRowByRowAndGoesBackToARow) {
  testing::TempRoot root;
  root.Write("r.csv", "1,one\r\n\"2, quoted\",\"two\r\nlines\"\r\n\r\n3,three\n4,four");
  TReportFileReader reader;
  reader.Open(root.File("r.csv"));
  Fields fields;
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, (Fields{"1", "one"}));
  const uint64_t second = reader.Position();
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, (Fields{"2, quoted", "two\r\nlines"}));
  // The blank line after the second row yields no row of its own, so this call already gives row
  // 3.
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, (Fields{"3", "three"}));
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields, (Fields{"4", "four"}));
  // The last row has no line end and still counts as a row; after it, a repeated Next keeps
  // answering false.
  EXPECT_FALSE(reader.Next(fields));
  EXPECT_FALSE(reader.Next(fields));

  // Seeking must also work once the end has been reported.
  reader.Seek(second);
  ASSERT_TRUE(reader.Next(fields));
  EXPECT_EQ(fields.front(), "2, quoted");
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_THROW(reader.Open(root.File("missing.csv")), EQuorlenError);
}

}  // namespace
}  // namespace quorlen

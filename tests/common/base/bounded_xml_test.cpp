/*
 * Checks that LoadBoundedXML refuses XML nested beyond kMaxXMLDepth or malformed, and reads
 * everything else with its depth intact. Nested builds bodies of a chosen depth, and two case
 * tables feed them to the loader. The first table looks at the result's tooDeep flag and failure
 * text, the second measures the loaded document with XMLElementDepth.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/base/bounded_xml.h"

namespace quorlen {
namespace {

// Wraps inner in depth elements, so Nested(2) gives <a><a>x</a></a>. Each level costs 7 bytes, and
// text inside adds no level.
std::string Nested(int depth, const std::string& inner = "x") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += inner;
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(BoundedXML, DeepOrBrokenBodiesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string body;
    bool tooDeep;
    const char* reason;
  } cases[] = {
      {"100,000 nested elements (about 700 KB)", Nested(100000), true, "nested deeper than 256 levels"},
      {"one level beyond the limit", Nested(kMaxXMLDepth + 1), true, "nested deeper than 256 levels"},
      {"deep below a wide and shallow start",
       "<r><a/><b>text</b><!-- c --><c/>" + Nested(kMaxXMLDepth) + "</r>", true, "nested deeper"},
      {"deep, then cut", Nested(1000).substr(0, 2500), false, "at offset"},
      {"empty", "", false, "No document element found at offset 0"},
      {"a NUL inside", std::string("<r>a\0b</r>", 10), false, "at offset"},
      {"not XML", "this is not XML <", false, "at offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    // The size is passed explicitly, so the body with a NUL inside reaches the loader with all its
    // 10 bytes.
    const TXMLLoadResult result = LoadBoundedXML(document, c.body.data(), c.body.size());
    EXPECT_FALSE(result);
    EXPECT_EQ(result.tooDeep, c.tooDeep);
    EXPECT_NE(result.failure.find(c.reason), std::string::npos) << result.failure;
    // A body refused for its depth must leave no partial tree behind for a caller to walk.
    if (c.tooDeep) EXPECT_FALSE(document.first_child());
  }
}

TEST(BoundedXML, BodiesWithinTheLimitAreReadAsTheyAre) {
  struct Case {
    const char* name;
    std::string body;
    int depth;
  } cases[] = {
      {"exactly at the limit", Nested(kMaxXMLDepth), kMaxXMLDepth},
      {"a SOAP answer", "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"e\"><s:Body><MResponse><MResult>0</MResult>"
                        "<ResultMessage/></MResponse></s:Body></s:Envelope>", 4},
      {"a result file of rows", "<Transactions><Transaction><TransactionID>T1</TransactionID></Transaction>"
                                "<Transaction/></Transactions>", 3},
      {"a root alone", "<r/>", 1},
      {"siblings after a deep branch", "<r>" + Nested(200) + "<b/><c><d/></c></r>", 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    const TXMLLoadResult result = LoadBoundedXML(document, c.body.data(), c.body.size());
    EXPECT_TRUE(result) << result.failure;
    EXPECT_FALSE(result.tooDeep);
    // The deepest branch decides: r plus 200 nested elements gives 201, and the shallower siblings
    // after it do not lower that.
    EXPECT_EQ(XMLElementDepth(document, kMaxXMLDepth), c.depth);
  }
}

}  // namespace
}  // namespace quorlen

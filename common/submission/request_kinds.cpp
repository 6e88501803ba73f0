/*
 * Scans one constant table, by extension or by wait kind, and returns a pointer into that table,
 * so a result stays valid for the whole run and is never freed by the caller.
 */
#include "common/submission/request_kinds.h"

#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr TRequestKind kKinds[] = {
    {0, "req", "hld", "ans", true},
    {1, "QVXMLREQ", "QVXMLHLD", "QVXMLANS", false},
    {2, "qvr", "QVHLD", "qva", true},
};

}  // namespace

const TRequestKind* RequestKindOf(const std::string& requestExtension) {
  for (const TRequestKind& kind : kKinds) {
    // Both sides are folded because the table itself mixes cases: "QVR" and "qvr" both find row 2.
    if (UpperCase(kind.request) == UpperCase(requestExtension)) return &kind;
  }
  return nullptr;
}

const TRequestKind* RequestKindOfWait(int waitKind) {
  for (const TRequestKind& kind : kKinds) {
    if (kind.waitKind == waitKind) return &kind;
  }
  return nullptr;
}

}  // namespace quorlen

#pragma once
// What a local server holds for each object its clients created: something
// that runs a method by its index on decoded argument values.
#include <cstdint>
#include <string>

#include "platform/local_server/call_values.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

class TDispatchObject {
 public:
  virtual ~TDispatchObject() = default;
  // Runs method `index`, writing out values in place. `name` and `kinds` are
  // what the client takes the method to be; a mismatch is refused with
  // MemberNotFound or InvalidArgument. A failing method leaves its error
  // text in the thread's last-error slot.
  virtual HRESULT Invoke(std::uint32_t index, const std::string& name, const std::string& kinds,
                         TCallValues& values) = 0;
};

}  // namespace quorlen

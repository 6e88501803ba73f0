/*
 * Finds a method's row by its tag for the client, and for the server checks a call's index, name
 * and kinds against the table before running it.
 */
#include "common/com/com_marshal.h"

namespace quorlen {

std::size_t FindComMethod(std::span<const TComMethod> methods, const void* tag) {
  std::size_t index = 0;
  while (index < methods.size() && methods[index].tag != tag) ++index;
  return index;
}

HRESULT TComDispatch::Invoke(std::uint32_t index, const std::string& name, const std::string& kinds,
                             TCallValues& values) {
  // The index is tested first, because the name is read from that row.
  if (index >= methods_.size() || name != methods_[index].name) {
    SetThreadErrorInfo(LocalServerErrorText(local_server_error::MemberNotFound));
    return local_server_error::MemberNotFound;
  }
  // The invoker indexes the values without a bounds check, so their count must match too.
  if (kinds != methods_[index].kinds || values.size() != kinds.size()) {
    SetThreadErrorInfo(LocalServerErrorText(local_server_error::InvalidArgument));
    return local_server_error::InvalidArgument;
  }
  return methods_[index].invoke(object_.get(), values);
}

}  // namespace quorlen

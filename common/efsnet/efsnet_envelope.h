#pragma once
// The SOAP 1.1 envelopes of the EFSNet link (efsnet-soap.md): the request of
// one method call and the reading of the service's answer, which either gives
// the response code and the outputs or is the fault case with its own
// description.
#include <cstdint>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_transport.h"

namespace quorlen {

// One parameter or output: the description's name and the system's text.
struct TSoapValue {
  std::string name;
  std::string value;
};

// The request body: the method's element in the target namespace with one
// child per parameter, in order.
std::string BuildSoapRequest(const std::string& targetNamespace, const std::string& method,
                             const std::vector<TSoapValue>& parameters);

struct TSoapReply {
  bool fault = true;        // the fault case
  std::string description;  // why, for the fault case
  std::int32_t responseCode = 0;
  std::vector<TSoapValue> outputs;  // the answer's elements after the result
};

TSoapReply ReadSoapReply(const THttpsResult& http, const std::string& targetNamespace,
                         const std::string& method);

}  // namespace quorlen

// FennickCom, the gift-card processor's local server, started on demand by the
// processing server through the local-server layer.
#include <string>
#include <vector>

#include "FZCom/com/fennickcom_module.h"

int main(int argc, char** argv) {
  return quorlen::RunFennickCom(std::vector<std::string>(argv + 1, argv + argc));
}

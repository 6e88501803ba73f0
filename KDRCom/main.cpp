// KdrCom, the first processor's local server, started on demand by the
// processing server through the local-server layer.
#include <string>
#include <vector>

#include "KDRCom/com/kdrcom_module.h"
#include "KDRCom/forms/FConfigureKdrCom.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  return quorlen::GuardedMain("KdrCom", [&] {
    return quorlen::RunKdrCom(std::vector<std::string>(argv + 1, argv + argc), quorlen::ShowConfigureKdrCom);
  });
}

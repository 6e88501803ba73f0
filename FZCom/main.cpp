// FennickCom, the gift-card processor's local server, started on demand by the
// processing server through the local-server layer.
#include <string>
#include <vector>

#include "FZCom/com/fennickcom_module.h"
#include "FZCom/com/fz_general.h"
#include "FZCom/forms/FConfigureFZCom.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  quorlen::SetFZConfigurationDialog(quorlen::ShowConfigureFZCom);
  return quorlen::GuardedMain("FennickCom", [&] {
    return quorlen::RunFennickCom(std::vector<std::string>(argv + 1, argv + argc));
  });
}

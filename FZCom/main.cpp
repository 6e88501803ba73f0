// FennickCom, the gift-card processor's local server, started on demand by the
// processing server through the local-server layer.
#include <string>
#include <vector>

#include "FZCom/com/fennickcom_module.h"
#include "FZCom/com/fz_general.h"
#include "FZCom/forms/FConfigureFZCom.h"
#include "common/system/memory_image_programs.h"
#include "linkservers/support/link_server_main.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("FennickCom"));
  // The program name is left out; with argc 0 the range starts at argv itself and is empty.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A status of 0 or more ends the program here with that exit code; a negative one lets the
  // server run.
  if (const int status = quorlen::StartLinkServerProgram(
          "FennickCom", "The gift-card processor's local server: its host link and its gift and loyalty transactions.\n",
          arguments);
      status >= 0)
    return status;
  // Set before RunFennickCom, so the dialog is in place when the server starts.
  quorlen::SetFZConfigurationDialog(quorlen::ShowConfigureFZCom);
  return quorlen::GuardedMain("FennickCom", [&] { return quorlen::RunFennickCom(arguments); });
}

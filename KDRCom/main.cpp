// KdrCom, the first processor's local server, started on demand by the
// processing server through the local-server layer.
#include <string>
#include <vector>

#include "KDRCom/com/kdrcom_module.h"
#include "KDRCom/forms/FConfigureKdrCom.h"
#include "common/system/memory_image_programs.h"
#include "linkservers/support/link_server_main.h"
#include "platform/guarded_main.h"

int main(int argc, char** argv) {
  quorlen::LeaveNoMemoryImage(quorlen::ProgramMemoryRow("KdrCom"));
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const int status = quorlen::StartLinkServerProgram(
          "KdrCom", "The first processor's local server: its host link, by modem or over IP, and its transactions.\n",
          arguments);
      status >= 0)
    return status;
  return quorlen::GuardedMain("KdrCom", [&] { return quorlen::RunKdrCom(arguments, quorlen::ShowConfigureKdrCom); });
}

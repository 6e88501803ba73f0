/*
 * Carries the check service type between the two setups: the first function only changes the
 * caller's terminal object, the second saves the server's settings itself.
 */
#include "common/settings/check_service_agreement.h"

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"

namespace quorlen {

void AgreeTerminalWithServerCheckService(int serverCheckVerType, TVSKKDRini& terminal) {
  terminal.CheckVerificationType = serverCheckVerType;
  terminal.UseCheckVerification = serverCheckVerType != 0;
}

void ShareTerminalCheckServiceWithServer(const TVSKKDRini& terminal) {
  if (!terminal.UseLocalModem || !terminal.UseCheckVerification || terminal.CheckVerificationType == 0) return;
  TMonitorSetup server;
  // With equal types nothing is written, so an unwritable settings file raises nothing then.
  if (server.CheckVerType == terminal.CheckVerificationType) return;
  server.CheckVerType = terminal.CheckVerificationType;
  server.Save();
}

}  // namespace quorlen

#include "FZCom/com/fennickcom_module.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FZCom/com/com_classes.h"
#include "KDRCom/support/leading_integer.h"
#include "KDRCom/support/local_database.h"
#include "KDRCom/support/server_command_line.h"
#include "common/com/com_marshal.h"
#include "common/system/sys_event_log.h"
#include "platform/local_server/class_registration.h"
#include "platform/process.h"

namespace quorlen {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kIdleDelay = 5s;

template <typename I, typename Implementation>
std::unique_ptr<TDispatchObject> Create() {
  return MakeComDispatch<I>(std::make_shared<Implementation>());
}

struct TFennickComClass {
  const char* ClassId;
  std::unique_ptr<TDispatchObject> (*CreateObject)();
};

// Each class under its version-independent id and its version 1 id.
constexpr TFennickComClass kClasses[] = {
    {kFennickComStoreValueClass, Create<IStoreValue, CStoreValue>},
    {"FennickCom.StoreValue.1", Create<IStoreValue, CStoreValue>},
    {fennickcom::kGeneralClass, Create<fennickcom::IGeneral, CGeneral>},
    {"FennickCom.General.1", Create<fennickcom::IGeneral, CGeneral>},
};

int Serve() {
  TLocalServerOptions options;
  options.idleDelay = FennickComIdleDelay();
  TLocalServer server(kFennickComServerName, FennickComClasses(), options);
  std::string reason;
  if (!server.Start(reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  server.Run();
  return 0;
}

}  // namespace

std::vector<TLocalServerClass> FennickComClasses() {
  std::vector<TLocalServerClass> classes;
  for (const TFennickComClass& entry : kClasses) classes.push_back({entry.ClassId, entry.CreateObject});
  return classes;
}

std::vector<std::string> FennickComClassIds() {
  std::vector<std::string> ids;
  for (const TFennickComClass& entry : kClasses) ids.emplace_back(entry.ClassId);
  return ids;
}

bool RegisterFennickCom(const std::string& programPath) {
  bool registered = true;
  for (const std::string& classId : FennickComClassIds()) {
    if (RegisterLocalServerClass(classId, programPath)) continue;
    std::fprintf(stderr, "Cannot register %s with %s\n", classId.c_str(), programPath.c_str());
    registered = false;
  }
  return registered;
}

bool UnregisterFennickCom() {
  bool removed = true;
  for (const std::string& classId : FennickComClassIds()) {
    std::string path;
    // A class that is not registered has nothing to remove.
    if (!LookUpLocalServerClass(classId, path) || UnregisterLocalServerClass(classId)) continue;
    std::fprintf(stderr, "Cannot unregister %s\n", classId.c_str());
    removed = false;
  }
  return removed;
}

std::chrono::milliseconds FennickComIdleDelay() {
  const char* text = std::getenv(kIdleDelayVariable);
  std::int32_t ms = 0;
  if (text != nullptr && LeadingInteger(text, ms) && ms > 0) return std::chrono::milliseconds(ms);
  return kIdleDelay;
}

int RunFennickCom(const std::vector<std::string>& arguments) {
  UseLocalServerBusyRule();
  TSysEventLog auditLog(kFennickComEventSource);
  SetSysEventLog(&auditLog);
  int result = 0;
  switch (ScanServerCommandLine(arguments)) {
    case TServerStart::Register:
      result = RegisterFennickCom(OwnExecutablePath()) ? 0 : 1;
      break;
    case TServerStart::Unregister:
      result = UnregisterFennickCom() ? 0 : 1;
      break;
    case TServerStart::Serve:
      result = Serve();
      break;
  }
  SetSysEventLog(nullptr);
  return result;
}

}  // namespace quorlen

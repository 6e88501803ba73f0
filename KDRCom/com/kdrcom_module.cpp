#include "KDRCom/com/kdrcom_module.h"

#include <memory>

#include "common/com/com_iretail.h"
#include "common/com/com_marshal.h"

namespace quorlen {

namespace {

std::unique_ptr<TDispatchObject> CreateGeneral() {
  return MakeComDispatch<kdrcom::IGeneral>(std::make_shared<CGeneral>());
}

// Each class under its version-independent id and its version 1 id.
constexpr TServerProgramClass kClasses[] = {
    {kdrcom::kGeneralClass, CreateGeneral},
    {"KdrCom.General.1", CreateGeneral},
};

constexpr const char* kRetailClassIds[] = {kKdrComRetailClass, "KdrCom.Retail.1"};

}  // namespace

const TServerProgram& KdrComProgram() {
  static const TServerProgram program{kKdrComServerName, kKdrComEventSource, kClasses};
  return program;
}

std::vector<std::string> KdrComClassIds() {
  std::vector<std::string> ids(std::begin(kRetailClassIds), std::end(kRetailClassIds));
  for (const std::string& id : ServedClassIds(KdrComProgram())) ids.push_back(id);
  return ids;
}

int RunKdrCom(const std::vector<std::string>& arguments, TConfigurationDialog dialog) {
  SetConfigurationDialog(dialog);
  return RunServerProgram(KdrComProgram(), arguments, KdrComClassIds());
}

}  // namespace quorlen

/*
 * Describes KdrCom to the shared server runner: a table from class ids to factories, the names,
 * and the database and link hooks. RunKdrCom hands over that description with the command line and
 * the class ids.
 */
#include "KDRCom/com/kdrcom_module.h"

#include <memory>

#include "KDRCom/com/retail.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/com/com_iretail.h"
#include "common/com/com_marshal.h"
#include "linkservers/link/winsock_qv.h"

namespace quorlen {

namespace {

std::unique_ptr<TDispatchObject> CreateGeneral() {
  // Each call makes a new CGeneral, yet all of them drive the one engine that VskComm::GetInstance
  // gives.
  return MakeComDispatch<kdrcom::IGeneral>(std::make_shared<CGeneral>());
}

std::unique_ptr<TDispatchObject> CreateRetail() { return MakeComDispatch<IRetail>(std::make_shared<CRetail>()); }

// Each class under its version-independent id and its version 1 id.
constexpr TServerProgramClass kClasses[] = {
    {kKdrComRetailClass, CreateRetail},
    {"KdrCom.Retail.1", CreateRetail},
    {kdrcom::kGeneralClass, CreateGeneral},
    {"KdrCom.General.1", CreateGeneral},
};

}  // namespace

const TServerProgram& KdrComProgram() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const TServerProgram program{kKdrComServerName,  kKdrComEventSource,    kClasses,
                                      &CDatabase::Recover, &CDatabase::Journal,  &CDatabase::FlushSpool,
                                      &CWinsock_QV::LateAnswersOpen};
  return program;
}

std::vector<std::string> KdrComClassIds() { return ServedClassIds(KdrComProgram()); }

int RunKdrCom(const std::vector<std::string>& arguments, TConfigurationDialog dialog) {
  // Set before the server runs, so that no served ConfigureKdrCom finds the pointer still null.
  SetConfigurationDialog(dialog);
  return RunServerProgram(KdrComProgram(), arguments, KdrComClassIds());
}

}  // namespace quorlen

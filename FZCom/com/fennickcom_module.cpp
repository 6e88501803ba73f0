/*
 * Describes FennickCom as a server program and starts it. The class table pairs id texts with
 * factory functions, and RunFennickCom hands that table, the names and three CFZTranHistory
 * functions to RunServerProgram. Both ids of a class use the same factory, so either one gives the
 * same kind of object.
 */
#include "FZCom/com/fennickcom_module.h"

#include <memory>

#include "FZCom/com/com_classes.h"
#include "FZCom/storage/tran_history.h"
#include "common/com/com_marshal.h"

namespace quorlen {

namespace {

template <typename I, typename Implementation>
std::unique_ptr<TDispatchObject> Create() {
  // Makes a new object on every call; a default-constructed CGeneral or CLoyalty reaches the
  // engine through CFZApi::Instance().
  return MakeComDispatch<I>(std::make_shared<Implementation>());
}

// Each class under its version-independent id and its version 1 id.
constexpr TServerProgramClass kClasses[] = {
    {kFennickComStoreValueClass, Create<IStoreValue, CStoreValue>},
    {"FennickCom.StoreValue.1", Create<IStoreValue, CStoreValue>},
    {kFennickComLoyaltyClass, Create<ILoyalty, CLoyalty>},
    {"FennickCom.Loyalty.1", Create<ILoyalty, CLoyalty>},
    {fennickcom::kGeneralClass, Create<fennickcom::IGeneral, CGeneral>},
    {"FennickCom.General.1", Create<fennickcom::IGeneral, CGeneral>},
};

}  // namespace

const TServerProgram& FennickComProgram() {
  static const TServerProgram program{kFennickComServerName, kFennickComEventSource, kClasses,
                                      &CFZTranHistory::Recover, &CFZTranHistory::Journal,
                                      &CFZTranHistory::FlushSpool};
  return program;
}

int RunFennickCom(const std::vector<std::string>& arguments) { return RunServerProgram(FennickComProgram(), arguments); }

}  // namespace quorlen

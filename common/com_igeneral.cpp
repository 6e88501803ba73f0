/*
 * Gives callers a proxy for each of the two servers' IGeneral interfaces. In either namespace
 * CreateGeneralObject has CreateComObject set up the proxy, whose overrides pass their arguments
 * to Call under the matching member pointer. The two halves look alike but share no types, so a
 * change to one leaves the other as it was.
 */
#include "common/com_igeneral.h"

#include "common/com_marshal.h"

namespace quorlen {

namespace kdrcom {

namespace {

// Rows follow the order in which IGeneral declares its methods; GetVersionInfo is fourth here and
// fifth in fennickcom. The compiler checks the member pointer, but the name is plain text and must
// be changed along with it.
constexpr TComMethod kGeneralMethods[] = {
    ComMethod<&IGeneral::StartServer>("StartServer"),
    ComMethod<&IGeneral::StopServer>("StopServer"),
    ComMethod<&IGeneral::CreateTransHistory>("CreateTransHistory"),
    ComMethod<&IGeneral::GetVersionInfo>("GetVersionInfo"),
    ComMethod<&IGeneral::ConfigureKdrCom>("ConfigureKdrCom"),
    ComMethod<&IGeneral::DropLine>("DropLine"),
};

class TGeneralProxy final : public TComProxy<IGeneral> {
 public:
  using TComProxy::TComProxy;

  HRESULT StartServer() override {
    return Call<&IGeneral::StartServer>();
  }
  HRESULT StopServer() override {
    return Call<&IGeneral::StopServer>();
  }
  HRESULT CreateTransHistory() override {
    return Call<&IGeneral::CreateTransHistory>();
  }
  HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) override {
    return Call<&IGeneral::GetVersionInfo>(pvarVersionInfo);
  }
  HRESULT ConfigureKdrCom() override {
    return Call<&IGeneral::ConfigureKdrCom>();
  }
  HRESULT DropLine() override {
    return Call<&IGeneral::DropLine>();
  }
};

}  // namespace

// The unnamed pointer is there to pick the overload by type and is not read, so null will do.
std::span<const TComMethod> ComMethodsOf(const IGeneral*) { return kGeneralMethods; }

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options) {
  return CreateComObject<TGeneralProxy>(classId, object, options);
}

}  // namespace kdrcom

namespace fennickcom {

namespace {

// ConfigureFZCom comes before GetVersionInfo here, as in this namespace's IGeneral; copying the
// kdrcom rows would lose that order.
constexpr TComMethod kGeneralMethods[] = {
    ComMethod<&IGeneral::StartServer>("StartServer"),
    ComMethod<&IGeneral::StopServer>("StopServer"),
    ComMethod<&IGeneral::CreateTransHistory>("CreateTransHistory"),
    ComMethod<&IGeneral::ConfigureFZCom>("ConfigureFZCom"),
    ComMethod<&IGeneral::GetVersionInfo>("GetVersionInfo"),
    ComMethod<&IGeneral::DropLine>("DropLine"),
};

class TGeneralProxy final : public TComProxy<IGeneral> {
 public:
  using TComProxy::TComProxy;

  HRESULT StartServer() override {
    return Call<&IGeneral::StartServer>();
  }
  HRESULT StopServer() override {
    return Call<&IGeneral::StopServer>();
  }
  HRESULT CreateTransHistory() override {
    return Call<&IGeneral::CreateTransHistory>();
  }
  HRESULT ConfigureFZCom() override {
    return Call<&IGeneral::ConfigureFZCom>();
  }
  HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) override {
    return Call<&IGeneral::GetVersionInfo>(pvarVersionInfo);
  }
  HRESULT DropLine() override {
    return Call<&IGeneral::DropLine>();
  }
};

}  // namespace

std::span<const TComMethod> ComMethodsOf(const IGeneral*) { return kGeneralMethods; }

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options) {
  // TGeneralProxy means this namespace's own class, though the name is the same in both.
  return CreateComObject<TGeneralProxy>(classId, object, options);
}

}  // namespace fennickcom

}  // namespace quorlen

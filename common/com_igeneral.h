#pragma once
// IGeneral: control of a local server's host link (start, stop, dropping the
// line, rolling the record files over, the version text, the settings
// dialog). Both servers have one, with their own identity: they differ in the
// slot of the version text and in the name of the settings method, so each
// has its own declaration below. Methods return S_OK or a failure code whose
// error text is in the caller's last-error slot.
#include <memory>
#include <span>
#include <string>

#include "common/com_types.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

struct TComMethod;

namespace kdrcom {

inline constexpr const char* kGeneralClass = "KdrCom.General";

class IGeneral {
 public:
  virtual ~IGeneral() = default;

  virtual HRESULT StartServer() = 0;
  virtual HRESULT StopServer() = 0;
  virtual HRESULT CreateTransHistory() = 0;
  virtual HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) = 0;
  virtual HRESULT ConfigureKdrCom() = 0;
  virtual HRESULT DropLine() = 0;
};

std::span<const TComMethod> ComMethodsOf(const IGeneral*);

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options = {});

}  // namespace kdrcom

namespace fennickcom {

inline constexpr const char* kGeneralClass = "FennickCom.General";

class IGeneral {
 public:
  virtual ~IGeneral() = default;

  virtual HRESULT StartServer() = 0;
  virtual HRESULT StopServer() = 0;
  virtual HRESULT CreateTransHistory() = 0;
  virtual HRESULT ConfigureFZCom() = 0;
  virtual HRESULT GetVersionInfo(ComTextRef pvarVersionInfo) = 0;
  virtual HRESULT DropLine() = 0;
};

std::span<const TComMethod> ComMethodsOf(const IGeneral*);

HRESULT CreateGeneralObject(const std::string& classId, std::shared_ptr<IGeneral>& object,
                            const TCreateOptions& options = {});

}  // namespace fennickcom

}  // namespace quorlen

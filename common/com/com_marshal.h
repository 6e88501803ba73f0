#pragma once
// Marshalling of the local servers' interfaces. An interface's method list
// (com_method_list.h) expands into its table of method descriptors (name,
// argument kinds, invoker) in slot order and into its client proxy's methods;
// the kinds and the invoker are derived from the method's C++ signature. A
// proxy's method hands its arguments to CallRemote, and a server's dispatch
// runs the table's invoker: one routine each way for every method of every
// interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "common/com/com_method_list.h"
#include "common/com/com_types.h"
#include "platform/local_server/dispatch_object.h"
#include "platform/error_info.h"
#include "platform/local_server/remote_object.h"

namespace quorlen {

struct TComMethod {
  const char* name;
  const char* kinds;  // letters of call_values.h, one per argument
  const void* tag;    // identifies the member function
  HRESULT (*invoke)(void* object, TCallValues& values);
};

namespace com_marshal_detail {

template <typename T>
struct TArg;

template <>
struct TArg<std::int32_t> {
  static constexpr char kind = arg_kind::Integer;
  static std::int32_t Get(TCallValue& value) { return value.integer; }
  static void Put(TCallValue& value, std::int32_t argument) { value.integer = argument; }
  static void WriteBack(std::int32_t, const TCallValue&) {}
};

template <>
struct TArg<const std::string&> {
  static constexpr char kind = arg_kind::Text;
  static const std::string& Get(TCallValue& value) { return value.text; }
  static void Put(TCallValue& value, const std::string& argument) { value.text = argument; }
  static void WriteBack(const std::string&, const TCallValue&) {}
};

template <>
struct TArg<std::int32_t&> {
  static constexpr char kind = arg_kind::IntegerOut;
  static std::int32_t& Get(TCallValue& value) { return value.integer; }
  static void Put(TCallValue& value, std::int32_t argument) { value.integer = argument; }
  static void WriteBack(std::int32_t& argument, const TCallValue& value) { argument = value.integer; }
};

template <>
struct TArg<std::string&> {
  static constexpr char kind = arg_kind::TextOut;
  static std::string& Get(TCallValue& value) { return value.text; }
  static void Put(TCallValue& value, const std::string& argument) { value.text = argument; }
  static void WriteBack(std::string& argument, const TCallValue& value) { argument = value.text; }
};

template <typename M>
struct TSignature;

template <typename C, typename... A>
struct TSignature<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr std::size_t kArity = sizeof...(A);
  static constexpr char kKinds[] = {TArg<A>::kind..., '\0'};
};

template <auto M, std::size_t I>
using TArgAt = TArg<std::tuple_element_t<I, typename TSignature<decltype(M)>::Args>>;

template <auto M>
inline constexpr char kTag = 0;

template <auto M>
HRESULT InvokeMember(void* object, TCallValues& values) {
  using S = TSignature<decltype(M)>;
  auto* target = static_cast<typename S::Class*>(object);
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (target->*M)(TArgAt<M, I>::Get(values[I])...);
  }(std::make_index_sequence<S::kArity>());
}

}  // namespace com_marshal_detail

// One row of an interface's method table.
template <auto M>
constexpr TComMethod ComMethod(const char* name) {
  using S = com_marshal_detail::TSignature<decltype(M)>;
  return TComMethod{name, S::kKinds, &com_marshal_detail::kTag<M>, &com_marshal_detail::InvokeMember<M>};
}

// Index of the member function in the table, or the table's size.
std::size_t FindComMethod(std::span<const TComMethod> methods, const void* tag);

// Marshals one call of member function M through the remote object.
template <auto M, typename... A>
HRESULT CallRemote(TRemoteObject& remote, std::span<const TComMethod> methods, A&... args) {
  using S = com_marshal_detail::TSignature<decltype(M)>;
  static_assert(sizeof...(A) == S::kArity);
  const std::size_t index = FindComMethod(methods, &com_marshal_detail::kTag<M>);
  if (index == methods.size()) {
    SetThreadErrorInfo(LocalServerErrorText(local_server_error::MemberNotFound));
    return local_server_error::MemberNotFound;
  }
  TCallValues values(S::kArity);
  auto arguments = std::forward_as_tuple(args...);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (com_marshal_detail::TArgAt<M, I>::Put(values[I], std::get<I>(arguments)), ...);
  }(std::make_index_sequence<S::kArity>());
  const HRESULT hr = remote.Invoke(static_cast<std::uint32_t>(index), methods[index].name, methods[index].kinds, values);
  if (Succeeded(hr)) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (com_marshal_detail::TArgAt<M, I>::WriteBack(std::get<I>(arguments), values[I]), ...);
    }(std::make_index_sequence<S::kArity>());
  }
  return hr;
}

// What every client proxy tells of the server behind it.
class TComServerState {
 public:
  virtual ~TComServerState() = default;
  // False once the server process has gone.
  virtual bool ServerConnected() const = 0;
};

// True when the object is a proxy whose server has gone; an object in this
// process (or none) has no server to lose.
template <typename I>
bool ComServerGone(const std::shared_ptr<I>& object) {
  const auto* state = dynamic_cast<const TComServerState*>(object.get());
  return state != nullptr && !state->ServerConnected();
}

// Base of the client proxies: an interface implemented by calls into a server.
// ComMethodsOf(const I*) gives the interface's table.
template <typename I>
class TComProxy : public I, public TComServerState {
 public:
  explicit TComProxy(std::shared_ptr<TRemoteObject> remote) : remote_(std::move(remote)) {}
  bool ServerConnected() const override { return remote_ && remote_->Connected(); }

 protected:
  template <auto M, typename... A>
  HRESULT Call(A&... args) {
    return CallRemote<M>(*remote_, ComMethodsOf(static_cast<const I*>(nullptr)), args...);
  }

 private:
  std::shared_ptr<TRemoteObject> remote_;
};

// Creates an object of a registered class and wraps it in its proxy.
template <typename Proxy, typename I>
HRESULT CreateComObject(const std::string& classId, std::shared_ptr<I>& object, const TCreateOptions& options) {
  std::shared_ptr<TRemoteObject> remote;
  const HRESULT hr = CreateLocalServerObject(classId, remote, options);
  if (Failed(hr)) {
    object.reset();
  } else {
    object = std::make_shared<Proxy>(std::move(remote));
  }
  return hr;
}

// The server's side: runs calls from clients on an implementation.
class TComDispatch final : public TDispatchObject {
 public:
  TComDispatch(std::shared_ptr<void> object, std::span<const TComMethod> methods)
      : object_(std::move(object)), methods_(methods) {}
  HRESULT Invoke(std::uint32_t index, const std::string& name, const std::string& kinds,
                 TCallValues& values) override;

 private:
  std::shared_ptr<void> object_;
  std::span<const TComMethod> methods_;
};

template <typename I>
std::unique_ptr<TDispatchObject> MakeComDispatch(std::shared_ptr<I> implementation) {
  return std::make_unique<TComDispatch>(std::static_pointer_cast<void>(std::move(implementation)),
                                        ComMethodsOf(static_cast<const I*>(nullptr)));
}

// Defines, from an interface's method list (com_method_list.h), what its
// callers link against: its method table (ComMethodsOf), its client proxy and
// CreateObject, which creates an object of a registered class behind that
// proxy. Once per namespace; the table and proxy sit in a namespace named
// after the interface, so that several interfaces may share one unit.
#define QUORLEN_COM_MARSHALLING(I, METHODS, CreateObject)                                   \
  namespace {                                                                               \
  namespace I##Marshalling {                                                                \
  using Interface = I;                                                                      \
  constexpr TComMethod kMethods[] = {METHODS(QUORLEN_COM_TABLE_ROW)};                       \
  class TProxy final : public TComProxy<Interface> {                                        \
   public:                                                                                  \
    using TComProxy::TComProxy;                                                             \
    METHODS(QUORLEN_COM_FORWARD)                                                            \
  };                                                                                        \
  }                                                                                         \
  }                                                                                         \
  std::span<const TComMethod> ComMethodsOf(const I*) { return I##Marshalling::kMethods; }   \
  HRESULT CreateObject(const std::string& classId, std::shared_ptr<I>& object,              \
                       const TCreateOptions& options) {                                     \
    return CreateComObject<I##Marshalling::TProxy>(classId, object, options);               \
  }
// A row of the list as a row of the table, and as the proxy's method.
#define QUORLEN_COM_TABLE_ROW(Name, ...) ComMethod<&Interface::Name>(#Name),
#define QUORLEN_COM_FORWARD(Name, ...)                                 \
  HRESULT Name(QUORLEN_COM_PARAMETERS(__VA_ARGS__)) override {         \
    return Call<&Interface::Name>(QUORLEN_COM_ARGUMENTS(__VA_ARGS__)); \
  }

}  // namespace quorlen

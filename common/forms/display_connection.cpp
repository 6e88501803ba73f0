/*
 * Tells whether the program's X11 connection has failed, by asking the xcb library already in the
 * process.
 */
#include "common/forms/display_connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>

namespace quorlen {

namespace {

using THasError = int (*)(xcb_connection_t*);

// From the X11 library Qt's platform has loaded already; none when it has not.
THasError HasErrorFunction() {
  // RTLD_NOLOAD gives a handle only when the library is loaded already, and never loads it.
  void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<THasError>(::dlsym(library, "xcb_connection_has_error"));
}

}  // namespace

bool DisplayConnectionBroken() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return false;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  // On another platform, such as Wayland, there is no X11 interface and the answer is false.
  if (x11 == nullptr) return false;
  // Looked up once; a null result is kept too.
  static const THasError hasError = HasErrorFunction();
  xcb_connection_t* connection = x11->connection();
  return hasError != nullptr && connection != nullptr && hasError(connection) != 0;
}

}  // namespace quorlen

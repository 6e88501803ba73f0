/*
 * Creates the QApplication of a windowed program and finds out whether its display really
 * answered. StartWindowedTool first deals with the command line and the system root, then calls
 * OpenApplicationOnDisplay. That function puts offscreen last in the list of platforms and treats
 * landing there as a failure, which it explains with the messages gathered in g_qtMessages. The
 * argument array handed to Qt is kept in a static, because Qt goes on using it after the
 * constructor returns.
 */
#include "common/forms/application_on_display.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/system/program_start.h"

namespace quorlen {

namespace {

bool OffscreenPlatform(const QString& name) { return name == "offscreen" || name == "minimal"; }

// An unset variable and an empty one both come back as an empty string.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What Qt's platform plugins said while they looked for the display: the
// reason they gave up on it (not the generic line about the plugin, nor
// notes of other parts of Qt).
QStringList g_qtMessages;
// Qt takes a plain function as message handler, so the lines it keeps have to go into a global.
void KeepQtMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const QString category = context.category != nullptr ? QString::fromUtf8(context.category) : QString();
  if (!category.startsWith("qt.qpa.") || message.startsWith("Could not load the Qt platform plugin")) return;
  g_qtMessages << message.trimmed();
}

// The arguments Qt is given: the program's, then the platforms to try.
struct TQtArguments {
  // The strings here own the characters that pointers refers to, so this list must not change once
  // pointers is filled.
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  int count = 0;
};

TQtArguments& QtArguments() {
  static TQtArguments arguments;
  return arguments;
}

}  // namespace

// Expects at to be a valid index. "-display :0" gives 2, "-display=:0" gives 1, and a closing
// "-display" with no value after it gives 0. Switches that take a value are also known with two
// dashes, those standing alone only with one.
std::size_t QtSwitchLength(const std::vector<std::string>& arguments, std::size_t at) {
  static const char* const kWithValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                           "-display", "-session", "-style", "-stylesheet", "-qwindowgeometry",
                                           "-qwindowtitle", "-qwindowicon", "-geometry", "-title", "-name"};
  static const char* const kAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
  const std::string& argument = arguments[at];
  for (const char* name : kAlone) {
    if (argument == name) return 1;
  }
  for (const char* name : kWithValue) {
    const std::string dashed = std::string("-") + name;
    if (argument == name || argument == dashed) return at + 1 < arguments.size() ? 2 : 0;
    if (argument.rfind(std::string(name) + "=", 0) == 0 || argument.rfind(dashed + "=", 0) == 0) return 1;
  }
  return 0;
}

std::unique_ptr<QApplication> StartWindowedTool(const char* program, const std::string& usage, int& argc,
                                                char** argv, int& status) {
  // The min skips the program name, yet keeps the range valid when argc is 0.
  const TProgramArguments line =
      SortCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), QtSwitchLength);
  status = AnswerCommandLine(program, line, usage);
  // A negative status means go on, and it is still negative when an application is returned.
  if (status >= 0) return nullptr;
  if (const std::string problem = SystemRootProblem(program); !problem.empty()) {
    status = CannotRun(program, problem);
    return nullptr;
  }
  std::string problem;
  std::unique_ptr<QApplication> application = OpenApplicationOnDisplay(argc, argv, problem);
  if (!application) status = CannotRun(program, problem);
  return application;
}

bool OffscreenAsked() {
  // Only the first entry counts: "offscreen;xcb" gives true, "xcb;offscreen" false.
  return OffscreenPlatform(QString::fromStdString(Variable("QT_QPA_PLATFORM")).section(';', 0, 0));
}

bool RunsWithoutDisplay() { return OffscreenPlatform(QGuiApplication::platformName()); }

std::unique_ptr<QApplication> OpenApplicationOnDisplay(int& argc, char** argv, std::string& problem) {
  problem.clear();
  const std::string asked = Variable("QT_QPA_PLATFORM");
  if (OffscreenAsked()) {
    return std::make_unique<QApplication>(argc, argv);
  }
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  const std::string x11 = Variable("DISPLAY");
  // A platform named in QT_QPA_PLATFORM is tried even when neither display variable is set.
  if (asked.empty() && wayland.empty() && x11.empty()) {
    problem = "cannot show its window: no display is set (neither DISPLAY nor WAYLAND_DISPLAY)";
    return nullptr;
  }
  // Qt's own choice, then offscreen: a platform Qt lands on only when none
  // before it could open its display.
  std::string platforms = !asked.empty() ? asked : (wayland.empty() ? "xcb" : "wayland;xcb");
  // With WAYLAND_DISPLAY set the list becomes "wayland;xcb;offscreen", with DISPLAY alone
  // "xcb;offscreen".
  platforms += ";offscreen";
  TQtArguments& qt = QtArguments();
  qt.texts.assign(argv, argv + argc);
  qt.texts.push_back("-platform");
  qt.texts.push_back(platforms);
  qt.pointers.clear();
  // Addresses are taken only after the last push_back, since a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::string& text : qt.texts) qt.pointers.push_back(text.data());
  qt.pointers.push_back(nullptr);
  qt.count = static_cast<int>(qt.texts.size());
  g_qtMessages.clear();
  // The handler is in place only while the constructor looks for a platform; the previous one is
  // put back straight after.
  const QtMessageHandler previous = qInstallMessageHandler(KeepQtMessage);
  auto application = std::make_unique<QApplication>(qt.count, qt.pointers.data());
  qInstallMessageHandler(previous);
  if (!RunsWithoutDisplay()) return application;
  application.reset();
  std::string reason = g_qtMessages.join("; ").toStdString();
  if (reason.empty()) reason = "the window system did not answer";
  // When both variables are set, the message names the Wayland display.
  const std::string display = !wayland.empty() ? wayland : x11;
  problem = "cannot show its window on the display \"" + display + "\" (" + reason + ")";
  return nullptr;
}

}  // namespace quorlen

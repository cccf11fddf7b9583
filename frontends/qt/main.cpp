// tolvex2: the window over this machine's drives.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <unistd.h>

#include "backends/linux/linux_storage.h"
#include "backends/linux/locale_number_style.h"
#include "frontends/qt/link_opener.h"
#include "frontends/qt/window.h"
#include "frontends/startup/address_pipe.h"
#include "frontends/startup/privilege.h"
#include "frontends/startup/standard_streams.h"
#include "frontends/startup/window_options.h"
#include "frontends/window/design.h"
#include "text/portable_text.h"
#include "text/utf8.h"

namespace {

constexpr char kNoDisplay[] =
    "tolvex2: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "on a terminal, use tolvex";

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// A display that is named but cannot be reached ends Qt's start with warnings, a fatal message
// and an abort: say it in one line, with Qt's first reason, and end with 1 instead. The warnings
// of a start that works are printed once it has.
QStringList heldMessages;

void HoldUntilStarted(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages << message;
    return;
  }
  const QString reason = (heldMessages.isEmpty() ? message : heldMessages.first()).section(u'\n', 0, 0);
  std::fprintf(stderr, "tolvex2: the window cannot open (%s); on a terminal, use tolvex\n", qPrintable(reason));
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!tolvex::startup::OpenClosedStandardStreams()) return 1;
  // Under pkexec (or a set-id bit) the caller chose the arguments and the environment: only the
  // documented options count, the toolkit never sees the command line, and the environment keeps
  // the display and the language only (no QT_* variable: plugin paths, platforms, styles).
  const bool privileged = tolvex::startup::RunsWithMoreRightsThanCaller();
  if (privileged) tolvex::startup::KeepOnlyTrustedEnvironment();

  std::vector<std::filesystem::path> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  tolvex::startup::WindowStart start = tolvex::startup::StartWindow(args);
  if (start.status) {
    (*start.status == 0 ? std::cout : std::cerr) << start.message;
    return *start.status;
  }
  // The caller's display and X authority, before the toolkit connects or reads a cookie: a cookie
  // file the caller cannot read, sent to a listener of the caller's, or a FIFO the window would
  // wait on for ever.
  if (privileged) {
    if (const std::optional<std::string> refused = tolvex::startup::KeepOnlyCallersDisplay()) {
      std::cerr << *refused << "\n";
      return 1;
    }
  }
  // A platform chosen with QT_QPA_PLATFORM (offscreen, say) needs no display; a privileged
  // window has no such variable left.
  if (!HasDisplay()) {
    std::cerr << kNoDisplay << "\n";
    return 1;
  }
  // The launcher's pipe, taken before any drive is opened.
  std::optional<tolvex::startup::AddressPipe> launcher;
  if (privileged) launcher = tolvex::startup::AddressPipe::Adopt(STDOUT_FILENO);

  // The window converts its twips to pixels at the desktop's own density (Xft.dpi on X11). Qt's
  // automatic scaling would instead lay it out at 96 and scale by a rounded factor, a pixel off at
  // 144 dpi (532 x 606 for 531 x 605). A user's explicit Qt scaling still wins.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING") && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") &&
      qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // The toolkit gets the program's name alone: none of its own options.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(HoldUntilStarted);
  QApplication app(qtArgc, qtArgv);
  qInstallMessageHandler(previous);
  for (const QString& message : heldMessages) std::fprintf(stderr, "%s\n", qPrintable(message));
  QApplication::setApplicationName(QStringLiteral("tolvex2"));
  QApplication::setApplicationDisplayName(QString::fromUtf16(tolvex::ui::kProgramTitle));
  QApplication::setDesktopFileName(QStringLiteral("tolvex2"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvex/tolvex.png")));

  tolvex::LinuxStorage storage;
  const tolvex::Windows1252Codec ansi;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyleFromLocale());
  const tolvex::Platform live{storage, ansi, numbers};
  const tolvex::Platform& platform = start.replay ? start.replay->platform() : live;

  // A privileged window has no session bus of its user to ask the desktop's settings on.
  tolvex::qt::HighContrastQuery highContrast;
  if (privileged) highContrast = [] { return false; };
  tolvex::qt::MainWindow window(platform, tolvex::qt::DesktopUserOpener(privileged, launcher), std::nullopt,
                                highContrast);
  // Root was refused a drive for another reason (a container, a security module): no advice then.
  if (!start.replay && ::geteuid() != 0)
    window.Controller().SetRightsHint(tolvex::FromUtf8(tolvex::startup::RightsHint(std::getenv("TOLVEX2_LAUNCHER_REASON"))));
  // Each list line ends with the drive's device node, as the kernel names it (or as it named it
  // for the recorded run).
  window.Controller().SetKernelNames([&storage, &start](int index) -> std::optional<std::string> {
    if (!start.replay) return storage.KernelName(index);
    const auto it = start.replay->Facts().find({"kernelName", index});
    if (it == start.replay->Facts().end() || !it->second || !std::holds_alternative<std::string>(*it->second))
      return std::nullopt;
    return std::get<std::string>(*it->second);
  });
  // A replay's panel says what its capture lacks for the drive reported.
  if (start.replay) window.Controller().SetCaptureGaps(start.replay->Gaps());
  window.Controller().Start();
  const int status = app.exec();
  if (start.replay) std::cerr << tolvex::startup::MissingAnswers(*start.replay);
  return status;
}

// tolvex2: the window over this machine's drives.
#include <QApplication>
#include <QIcon>
#include <iostream>

#include <functional>
#include <optional>

#include "text/portable_text.h"
#include "text/utf8.h"
#include "backends/linux/locale_number_style.h"
#include "backends/linux/linux_storage.h"
#include "backends/capture/session.h"
#include "frontends/window/design.h"
#include "frontends/qt/window.h"

int main(int argc, char** argv) {
  // The window converts its twips to pixels at the desktop's own density (Xft.dpi on X11). Qt's
  // automatic scaling would instead lay it out at 96 and scale by a rounded factor, a pixel off at
  // 144 dpi (532 x 606 for 531 x 605). A user's explicit Qt scaling still wins.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING") && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") &&
      qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tolvex2"));
  // The title of the message boxes; the window's caption happens to be the same text.
  QApplication::setApplicationDisplayName(QString::fromUtf16(tolvex::ui::kCaption));
  QApplication::setDesktopFileName(QStringLiteral("tolvex2"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvex/tolvex.png")));

  // --replay FILE: the drives a capture recorded instead of this machine's (docs/capture.md).
  std::vector<std::filesystem::path> args;
  for (const QString& arg : QApplication::arguments().mid(1)) args.emplace_back(arg.toStdU16String());
  std::string problem;
  const auto replayFile = tolvex::capture::FindReplayArgument(args, problem);
  std::unique_ptr<tolvex::capture::Session> replay;
  if (replayFile) replay = tolvex::capture::Session::Replay(*replayFile, problem);
  if (!problem.empty()) {
    std::cerr << "tolvex2: " << (replayFile ? "cannot replay " + replayFile->string() + ": " : "") << problem << "\n";
    return 2;
  }

  tolvex::LinuxStorage storage;
  const tolvex::Windows1252Codec ansi;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyleFromLocale());
  const tolvex::Platform live{storage, ansi, numbers};
  const tolvex::Platform& platform = replay ? replay->platform() : live;

  tolvex::qt::MainWindow window(platform);
  // Each list line ends with the drive's device node, as the kernel names it (or as it named it
  // for the recorded run).
  std::function<std::optional<std::string>(int)> kernelName = [&storage](int index) { return storage.KernelName(index); };
  if (replay) kernelName = replay->TextFact("kernelName", {});
  window.Controller().SetDriveLineSuffix([kernelName](int index) {
    const auto name = kernelName ? kernelName(index) : std::nullopt;
    return name ? u"  /dev/" + tolvex::FromUtf8(*name) : tolvex::Text{};
  });
  window.Load();
  window.show();
  const int status = app.exec();
  if (replay)
    for (const std::string& missing : replay->Missing()) std::cerr << "tolvex2: the capture holds no answer for " << missing << "\n";
  return status;
}

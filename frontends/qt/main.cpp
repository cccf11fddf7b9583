// tolvex2: the window over this machine's drives.
#include <QApplication>
#include <QIcon>

#include "text/portable_text.h"
#include "backends/linux/locale_number_style.h"
#include "backends/linux/linux_storage.h"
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

  tolvex::LinuxStorage storage;
  const tolvex::Windows1252Codec ansi;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyleFromLocale());
  const tolvex::Platform platform{storage, ansi, numbers};

  tolvex::qt::MainWindow window(platform);
  window.Load();
  window.show();
  return app.exec();
}

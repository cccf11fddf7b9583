// The program's one window, tolvex2, on Qt Widgets: the drive list List1, the button Command1, the
// report panel Picture1 and the link Label1. It draws and forwards events; what the window does is
// the shared controller's.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "frontends/qt/layout.h"
#include "frontends/window/controller.h"

class QAction;
class QListWidget;
class QPushButton;

namespace tolvex::qt {

class LinkLabel;
class OutputPanelWidget;

// Hands an address to whatever opens it; the result says whether that worked.
using UrlOpener = std::function<bool(const QUrl&)>;
// Whether the user has asked the desktop for high contrast; asked again at each change of the
// desktop's scheme.
using HighContrastQuery = std::function<bool()>;

// The desktop's opener (xdg-open and the like, through Qt).
bool OpenWithDesktop(const QUrl& address);

QString ToQString(const Text& text);
Text FromQString(const QString& text);

class MainWindow final : public QWidget, public ui::Widgets {
 public:
  // `dotsPerInch` is the density the twips are converted at; by default the primary screen's
  // logical density, the one the desktop is set to (Xft.dpi on X11), in the unit widgets are placed in.
  explicit MainWindow(const Platform& platform, UrlOpener opener = OpenWithDesktop,
                      std::optional<double> dotsPerInch = std::nullopt,
                      HighContrastQuery highContrast = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The load event alone: fills the drive list (the program calls Controller().Start(), which
  // also shows the window).
  void Load() { controller_.Load(); }
  ui::WindowController& Controller() { return controller_; }
  const ui::WindowController& Controller() const { return controller_; }

  QListWidget* List1() const { return list1_; }
  QPushButton* Command1() const { return command1_; }
  OutputPanelWidget* Picture1() const { return picture1_; }
  LinkLabel* Label1() const { return label1_; }
  // Copy: the report to the clipboard (Ctrl+C anywhere in the window, or the panel's context menu).
  QAction* CopyAction() const { return copy_; }
  // Esc anywhere in the window: the controller's Escape, which closes it.
  QAction* EscapeAction() const { return escape_; }
  const WindowLayout& Layout() const { return layout_; }
  // Lays the window out again for another density: when the window moves to a screen of another
  // density, or the desktop's density changes (unless a density was given at construction).
  void ApplyDensity(double dotsPerInch);

  // ui::Widgets
  void ShowWindow() override;
  void CloseWindow() override;
  void AppendDriveLine(const Text& line) override;
  int SelectedIndex() const override;
  Text DriveLineText(int index) const override;
  void ClearPanel() override;
  void DrawPanelLine(const Text& shown) override;
  void DrawLinkColour(ui::Rgb colour) override;
  bool DesktopHighContrast() const override;
  ui::Rgb SchemeLinkColour() const override;
  ui::Rgb LinkBackground() const override;
  bool OpenAddress(const Text& address) override;
  void ShowMessageBox(const Text& title, const Text& text, MessageIcon icon) override;
  void ShowBusyPointer(bool busy) override;
  bool PutOnClipboard(const Text& text) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FollowScreen(QScreen* screen);

  ui::WindowController controller_;
  UrlOpener opener_;
  HighContrastQuery highContrast_;
  WindowLayout layout_;
  QListWidget* list1_;
  QPushButton* command1_;
  OutputPanelWidget* picture1_;
  LinkLabel* label1_;
  QAction* copy_;
  QAction* escape_;
  bool fixedDensity_;
  bool followingScreens_ = false;
  QMetaObject::Connection screenDensity_;
};

}  // namespace tolvex::qt

// tolvex2: the program's one window. It shows the drive list, runs the report into its panel and
// opens the web link; everything it reads from drives goes through the Platform it is given.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "report/view.h"
#include "frontends/qt/layout.h"

class QAction;
class QListWidget;
class QPushButton;

namespace tolvex::qt {

class LinkLabel;
class OutputPanelWidget;

// Hands an address to whatever opens it; the result says whether that worked.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desktop's opener (xdg-open and the like, through Qt).
bool OpenWithDesktop(const QUrl& address);

QString ToQString(const Text& text);
Text FromQString(const QString& text);

class tolvex2 final : public QWidget, public View {
 public:
  // `dotsPerInch` is the density the twips are converted at; by default the primary screen's
  // logical density, the one the desktop is set to (Xft.dpi on X11), in the unit widgets are placed in.
  explicit tolvex2(const Platform& platform, UrlOpener opener = OpenWithDesktop,
                   std::optional<double> dotsPerInch = std::nullopt, QWidget* parent = nullptr);
  ~tolvex2() override;

  // The load event: fills the drive list. Call once, before the window is shown.
  void Load();

  QListWidget* List1() const { return list1_; }
  QPushButton* Command1() const { return command1_; }
  OutputPanelWidget* Picture1() const { return picture1_; }
  LinkLabel* Label1() const { return label1_; }
  // Copy: the panel's lines to the clipboard (Ctrl+C, or the panel's context menu).
  QAction* CopyAction() const { return copy_; }
  const WindowLayout& Layout() const { return layout_; }
  // Lays the window out again for another density: when the window moves to a screen of another
  // density, or the desktop's density changes (unless a density was given at construction).
  void ApplyDensity(double dotsPerInch);
  bool PersistentDrawing() const { return persistentDrawing_; }

  // View
  void AppendDriveLine(const Text& line) override;
  void ShowMessageBox(const Text& text, MessageIcon icon) override;
  int SelectedIndex() const override;
  Text DriveLineText(int index) const override;
  void SetPersistentDrawing(bool on) override;
  void ClearOutput() override;
  void AppendOutputLine(const Text& line) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FollowScreen(QScreen* screen);
  void RunReport();
  void OpenWebAddress();
  void CopyOutput();

  Platform platform_;
  UrlOpener opener_;
  WindowLayout layout_;
  QListWidget* list1_;
  QPushButton* command1_;
  OutputPanelWidget* picture1_;
  LinkLabel* label1_;
  QAction* copy_;
  bool persistentDrawing_ = false;
  bool busy_ = false;
  bool fixedDensity_;
  bool followingScreens_ = false;
  QMetaObject::Connection screenDensity_;
};

}  // namespace tolvex::qt

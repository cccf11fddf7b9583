// The program's one window, tolvex2, on the Win32 controls: the drive list List1, the button
// Command1, the report panel Picture1 and the link Label1. It draws and forwards events; what the
// window does is the shared controller's.
#pragma once

#include <functional>
#include <string>

// The core's headers come first: they bring the project's records, which the SDK would shadow.
#include "frontends/window/controller.h"
#include "frontends/window/design.h"
#include "frontends/win32/output_panel.h"
#include "frontends/win32/shell_open.h"

#include <windows.h>

namespace tolvex::win32 {

// Hands the web address to whatever opens it; the program passes OpenAsDesktopUser. A failure
// shows nothing of the program's own.
using LinkOpener = AddressOpener;
// Whether the user has high contrast on, asked again at each change of the system's colours; the
// program passes SystemHighContrast.
using HighContrastQuery = std::function<bool()>;

// The system's high-contrast switch (SPI_GETHIGHCONTRAST).
bool SystemHighContrast();

inline constexpr wchar_t kWindowClass[] = L"tolvex2";
// wchar_t is UTF-16 on Windows, so the shared design texts are used as they are.
inline const wchar_t* const kCaption = reinterpret_cast<const wchar_t*>(ui::kCaption);
// The title of the program's message boxes.
inline const wchar_t* const kProgramTitle = reinterpret_cast<const wchar_t*>(ui::kProgramTitle);
inline const wchar_t* const kWebAddress = reinterpret_cast<const wchar_t*>(ui::kWebAddress);
inline const wchar_t* const kButtonCaption = reinterpret_cast<const wchar_t*>(ui::kButtonCaption);

enum ControlId : int { kList1Id = 101, kCommand1Id = 102, kPicture1Id = 103, kLabel1Id = 104 };
inline constexpr int kCopyCommandId = 201;
// Icon group 1 of the program file is also the window's icon.
inline constexpr int kIconId = 1;

class MainWindow final : public ui::Widgets {
 public:
  // `platform` is the controller's: the window itself reads no drive and converts no text.
  MainWindow(HINSTANCE instance, const Platform& platform, LinkOpener opener,
             HighContrastQuery highContrast = SystemHighContrast);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Joins the thread to a single-threaded COM apartment (the shell's calls need one) and creates
  // the window and its controls at the monitor's density, hidden. Controller().Start() then runs
  // the load event and shows the window with `show`. False when the system refused to create it.
  bool Create(int show = SW_SHOWNORMAL);
  HWND Handle() const { return hwnd_; }
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }
  int Dpi() const { return dpi_; }
  ui::WindowController& Controller() { return controller_; }
  const OutputPanelControl& Panel() const { return panel_; }

  // The message loop with Tab navigation, Esc and the copy shortcut; returns the exit code.
  int Run();
  // Tab navigation, Esc and the copy shortcut for one message; true when the message was used up.
  bool PreTranslate(MSG& msg);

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

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  bool OnActivate(HWND hwnd, bool inactive);

  bool RegisterWindowClass();
  void CreateFonts();
  void LoadIcons();
  void DeleteFonts();
  void ApplyLayout();
  void ShowPanelMenu(POINT where);

  HINSTANCE instance_;
  LinkOpener opener_;
  HighContrastQuery highContrast_;
  ui::WindowController controller_;
  OutputPanelControl panel_;
  bool comJoined_ = false;
  HWND hwnd_ = nullptr;
  HWND lastFocus_ = nullptr;
  int dpi_ = 96;
  HFONT windowFont_ = nullptr;  // the window's font, used by the panel too
  HFONT boldFont_ = nullptr;
  HFONT linkFont_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  int showCommand_ = SW_SHOWNORMAL;
  HCURSOR cursorBeforeBusy_ = nullptr;
};

}  // namespace tolvex::win32

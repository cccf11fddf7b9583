// The program's one window, tolvex2, on the Win32 controls: the drive list List1, the button
// Command1, the report panel Picture1 and the link Label1.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The core's headers come first: they bring the project's records, which the SDK would shadow.
#include "report/view.h"
#include "frontends/window/design.h"

#include <windows.h>

namespace tolvex::win32 {

// Hands the web address to whatever opens it; the program passes OpenWithShell.
using LinkOpener = std::function<void(HWND owner, const std::string& address)>;

// ShellExecuteA(owner, "open", address, no parameters, no directory, SW_SHOWNORMAL); the result is
// ignored, so a failure shows nothing of the program's own.
void OpenWithShell(HWND owner, const std::string& address);

inline constexpr wchar_t kWindowClass[] = L"tolvex2";
// wchar_t is UTF-16 on Windows, so the shared design texts are used as they are.
inline const wchar_t* const kCaption = reinterpret_cast<const wchar_t*>(ui::kCaption);
// The title of the program's message boxes.
inline const wchar_t* const kProgramTitle = kCaption;
inline const wchar_t* const kWebAddress = reinterpret_cast<const wchar_t*>(ui::kWebAddress);
inline const wchar_t* const kButtonCaption = reinterpret_cast<const wchar_t*>(ui::kButtonCaption);

enum ControlId : int { kList1Id = 101, kCommand1Id = 102, kPicture1Id = 103, kLabel1Id = 104 };
inline constexpr int kCopyCommandId = 201;
// Icon group 1 of the program file is also the window's icon.
inline constexpr int kIconId = 1;

class MainWindow final : public View {
 public:
  MainWindow(HINSTANCE instance, const Platform& platform, LinkOpener opener);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls at the monitor's density and runs the load event (the drive
  // enumeration). The window is not shown yet. False when the system refused to create it.
  bool Create();
  HWND Handle() const { return hwnd_; }
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }
  int Dpi() const { return dpi_; }

  // The message loop with Tab navigation and the copy shortcut; returns the exit code.
  int Run();
  // Tab navigation and the copy shortcut for one message; true when the message was used up.
  bool PreTranslate(MSG& msg);

  // What the panel shows, line by line, and the same as one text for the clipboard.
  const std::vector<Text>& PanelLines() const { return lines_; }
  std::wstring ReportText() const;
  // Puts the report text on the clipboard; false when there is nothing to copy or the clipboard
  // is busy.
  bool CopyReport();

  // View
  void AppendDriveLine(const Text& line) override;
  void ShowMessageBox(const Text& text, MessageIcon icon) override;
  int SelectedIndex() const override;
  Text DriveLineText(int index) const override;
  void SetPersistentDrawing(bool on) override { persistentDrawing_ = on; }
  void ClearOutput() override;
  void AppendOutputLine(const Text& line) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnPanelMessage(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

  bool RegisterClasses();
  void CreateFonts();
  void DeleteFonts();
  void ApplyLayout();
  void ResizeToClient(const RECT* suggested);
  void RebuildPanelSurface();
  void DrawLineOnSurface(HDC dc, const Text& line, int top);
  int LineHeight(HDC dc) const;
  void OnCommand1();
  void OnLabel1();
  void ShowPanelMenu(HWND panel, LPARAM where);

  HINSTANCE instance_;
  const Platform& platform_;
  LinkOpener opener_;
  HWND hwnd_ = nullptr;
  HWND lastFocus_ = nullptr;
  int dpi_ = 96;
  HFONT windowFont_ = nullptr;  // the window's font, used by the panel too
  HFONT boldFont_ = nullptr;
  HFONT linkFont_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;

  // The panel keeps what is drawn on it in an off-screen bitmap that WM_PAINT copies to the screen;
  // the lines are kept too, to redraw the bitmap in new system colours or at a new density.
  HBITMAP surface_ = nullptr;
  SIZE surfaceSize_{0, 0};
  std::vector<Text> lines_;
  int printTop_ = 0;
  bool persistentDrawing_ = true;
  bool busy_ = false;
};

}  // namespace tolvex::win32

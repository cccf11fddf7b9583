/*
 * Builds and runs a fixed-size window with a drive list, a text panel, a button and a link label.
 * Create makes the controls and passes the window to GetPhysicalDrives; a click on the button
 * passes it to ReportSelectedDrive. The Append methods put lines in the list or the panel. lines_
 * keeps the panel's text and surface_ its picture, so a change of density or colours redraws the
 * picture from the text. Create must succeed before Run, which pumps messages until WM_DESTROY
 * posts the quit message.
 */
#include "frontends/win32/main_window.h"

#include <exception>
#include <stdexcept>

#include <shellapi.h>

#include "report/report.h"
#include "frontends/win32/layout.h"

namespace tolvex::win32 {

namespace {

constexpr wchar_t kPanelClass[] = L"tolvex2.Picture1";
// A Win32 window sends WM_DPICHANGED (0x02E0) only to a process that declares itself aware of
// per-monitor density; the SDK names it only for newer targets.
constexpr UINT kWmDpiChanged = 0x02E0;
// Without WS_THICKFRAME the user cannot drag the border to a new size. The same style goes to
// window creation and to the frame calculation in ResizeToClient, and the two must agree.
// WS_VISIBLE is absent, so Create leaves the window hidden.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// wchar_t is 16 bits on Windows, so the same characters are viewed without a copy. The pointer is
// good only while `text` lives unchanged.
const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The per-monitor density functions exist from Windows 10 on; older systems get the desktop's.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Gives null when user32 does not export the name; callers then take the older path.
template <typename Fn>
Fn User32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

// Needs an existing window, since the answer depends on the monitor it is on. A zero from the
// newer function falls through to the desktop's density, and 96 is the last resort.
int WindowDpi(HWND hwnd) {
  if (auto fn = User32Function<GetDpiForWindowFn>("GetDpiForWindow")) {
    UINT dpi = fn(hwnd);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC dc = ::GetDC(hwnd);
  int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(hwnd, dc);
  return dpi > 0 ? dpi : 96;
}

// The caller owns the font. FontHeight rounds to whole pixels: 825 centipoints at 96 dpi give
// (79200 + 3600) / 7200 = 11, passed as -11 so that it means character height, not cell height.
HFONT MakeFont(const wchar_t* face, int weight, bool underline, int dpi) {
  return ::CreateFontW(FontHeight(kFontCentipoints, dpi), 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

// SWP_NOZORDER matters here: the order of the controls is also their Tab order.
void Place(HWND control, const TwipsRect& twips, int dpi) {
  const PixelRect r = ToPixels(twips, dpi);
  ::SetWindowPos(control, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The address is in the ANSI code page, as OnLabel1 converts it. The result is not looked at, so a
// failure goes unreported to the caller.
void OpenWithShell(HWND owner, const std::string& address) {
  ::ShellExecuteA(owner, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

MainWindow::MainWindow(HINSTANCE instance, const Platform& platform, LinkOpener opener)
    : instance_(instance), platform_(platform), opener_(std::move(opener)) {}

// The window goes first: DestroyWindow sends WM_DESTROY before it returns, and that handler still
// uses this object. The fonts and icons must also outlive the window that shows them. If the user
// has already closed the window, hwnd_ is null and this step is skipped.
MainWindow::~MainWindow() {
  if (hwnd_) ::DestroyWindow(hwnd_);
  if (surface_) ::DeleteObject(surface_);
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
  DeleteFonts();
  if (bigIcon_) ::DestroyIcon(bigIcon_);
  if (smallIcon_) ::DestroyIcon(smallIcon_);
}

// A class can be registered once per module and name, so a second MainWindow in the process finds
// both classes present and uses them.
bool MainWindow::RegisterClasses() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (!::GetClassInfoExW(instance_, kWindowClass, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &MainWindow::WindowProc;
    wc.hInstance = instance_;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A class brush given as a system colour is its index plus one, so that index 0 is not taken
    // for a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc)) return false;
  }
  if (!::GetClassInfoExW(instance_, kPanelClass, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &MainWindow::PanelProc;
    wc.hInstance = instance_;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // No background brush is set: OnPanelMessage answers WM_ERASEBKGND and paints the whole panel
    // itself, which avoids flicker.
    wc.lpszClassName = kPanelClass;
    if (!::RegisterClassExW(&wc)) return false;
  }
  return true;
}

// Returns false if the window already exists or if a class, the window or a control cannot be
// made. After a control fails, hwnd_ stays set and the destructor removes the partly built window.
bool MainWindow::Create() {
  if (hwnd_ || !RegisterClasses()) return false;
  // `this` travels in the creation data to WindowProc, which receives messages before this call
  // returns. The default size is temporary: the density can be asked only of an existing window,
  // and ResizeToClient sets the real size later.
  hwnd_ = ::CreateWindowExW(kWindowExStyle, kWindowClass, kCaption, kWindowStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  dpi_ = WindowDpi(hwnd_);

  // A fixed window: the system menu offers Move and Close only.
  if (HMENU system = ::GetSystemMenu(hwnd_, FALSE)) {
    for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
      ::DeleteMenu(system, command, MF_BYCOMMAND);
  }

  // Loaded without LR_SHARED, so both icons belong to this object, and the destructor frees them.
  // WM_SETICON does not take them over.
  bigIcon_ = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), 0));
  if (bigIcon_) ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_) ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  // Created in Tab order: List1, Picture1, Command1, Label1 (a label never takes the focus).
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // The controls start with no size, and ApplyLayout places them. For a child window the menu
  // parameter carries the control's id, which comes back in WM_COMMAND.
  auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    return ::CreateWindowExW(exStyle, cls, text, child | style, 0, 0, 0, 0, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // Without LBS_SORT the lines keep the order in which they were added, so an index identifies a
  // drive line by position. LBS_NOINTEGRALHEIGHT stops the list from shrinking to whole rows and
  // missing its design height.
  HWND list = make(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                   WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS, kList1Id);
  HWND panel = make(WS_EX_CLIENTEDGE, kPanelClass, nullptr, WS_TABSTOP, kPicture1Id);
  HWND button = make(0, L"BUTTON", kButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, kCommand1Id);
  // A static control reports clicks only with SS_NOTIFY; without it OnLabel1 would not run.
  HWND label = make(0, L"STATIC", kWebAddress, SS_CENTER | SS_NOTIFY, kLabel1Id);
  if (!list || !panel || !button || !label) return false;

  // FVIRTKEY matches the C key and not a character, so Caps Lock makes no difference.
  ACCEL copy{FCONTROL | FVIRTKEY, 'C', kCopyCommandId};
  accelerators_ = ::CreateAcceleratorTableW(&copy, 1);

  // The order counts: ApplyLayout redraws the panel's surface with windowFont_, so the fonts must
  // exist by then.
  CreateFonts();
  ApplyLayout();
  ResizeToClient(nullptr);
  lastFocus_ = list;
  ::SetFocus(list);

  // The load event: the drive list, and nothing else.
  try {
    // Runs after the controls exist, because drive lines go straight into the list box.
    GetPhysicalDrives(platform_, *this);
  } catch (const std::exception&) {
    // What the enumeration could not finish stays unlisted; the window still opens.
  }
  return true;
}

// Needs the controls to exist. The panel gets no WM_SETFONT because its text is drawn here with
// windowFont_. The main window's own font is reported through WM_GETFONT.
void MainWindow::CreateFonts() {
  DeleteFonts();
  windowFont_ = MakeFont(L"Segoe UI Semibold", 600, false, dpi_);
  boldFont_ = MakeFont(L"Segoe UI", FW_BOLD, false, dpi_);
  linkFont_ = MakeFont(L"Segoe UI", FW_BOLD, true, dpi_);
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), FALSE);
  ::SendMessageW(Control(kList1Id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  ::SendMessageW(Control(kCommand1Id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  ::SendMessageW(Control(kLabel1Id), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
}

// Clearing each handle makes a repeated call harmless; CreateFonts calls this even the first time,
// when there is nothing to free.
void MainWindow::DeleteFonts() {
  for (HFONT* font : {&windowFont_, &boldFont_, &linkFont_}) {
    if (*font) ::DeleteObject(*font);
    *font = nullptr;
  }
}

void MainWindow::ApplyLayout() {
  Place(Control(kList1Id), kList1Twips, dpi_);
  Place(Control(kCommand1Id), kCommand1Twips, dpi_);
  Place(Control(kPicture1Id), kPicture1Twips, dpi_);
  Place(Control(kLabel1Id), kLabel1Twips, dpi_);
  // Comes after the panel is placed, because the surface takes the size of its client area.
  RebuildPanelSurface();
}

// `suggested` supplies a position only; null keeps the window where it is. The size follows from
// the design and dpi_, so dpi_ must be up to date before the call.
void MainWindow::ResizeToClient(const RECT* suggested) {
  RECT frame{0, 0, TwipsToPixels(kClientWidthTwips, dpi_), TwipsToPixels(kClientHeightTwips, dpi_)};
  if (auto adjust = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi"))
    adjust(&frame, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi_));
  else
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (suggested ? 0 : SWP_NOMOVE);
  ::SetWindowPos(hwnd_, nullptr, suggested ? suggested->left : 0, suggested ? suggested->top : 0,
                 frame.right - frame.left, frame.bottom - frame.top, flags);
  // A frame that came out a pixel off (menus, themes) is corrected from the client area itself.
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  // If the design asks for 400 pixels and the client area has 398, dx is 2 and the window is
  // widened by 2.
  const int dx = TwipsToPixels(kClientWidthTwips, dpi_) - client.right;
  const int dy = TwipsToPixels(kClientHeightTwips, dpi_) - client.bottom;
  if (dx != 0 || dy != 0) {
    RECT window{};
    ::GetWindowRect(hwnd_, &window);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

// Measures the font selected in `dc`, so callers select windowFont_ first.
int MainWindow::LineHeight(HDC dc) const {
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  return metrics.tmHeight;
}

// Draws on the memory surface or directly on the screen, whichever `dc` belongs to, and puts the
// previous font back so that windowFont_ can be deleted later.
void MainWindow::DrawLineOnSurface(HDC dc, const Text& line, int top) {
  HGDIOBJ oldFont = ::SelectObject(dc, windowFont_);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  // One whole line at the print position; text past the right edge is clipped, never wrapped.
  ::TextOutW(dc, 0, top, Wide(line), static_cast<int>(line.size()));
  ::SelectObject(dc, oldFont);
}

// Makes a new bitmap of the panel's current size and draws lines_ on it again from the top. With
// an empty client area surface_ stays null, and painting falls back to a plain fill.
void MainWindow::RebuildPanelSurface() {
  HWND panel = Control(kPicture1Id);
  RECT client{};
  ::GetClientRect(panel, &client);
  if (surface_) ::DeleteObject(surface_);
  surface_ = nullptr;
  surfaceSize_ = {client.right, client.bottom};
  if (surfaceSize_.cx <= 0 || surfaceSize_.cy <= 0) return;

  HDC screen = ::GetDC(panel);
  surface_ = ::CreateCompatibleBitmap(screen, surfaceSize_.cx, surfaceSize_.cy);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, surface_);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = ::SelectObject(dc, windowFont_);
  const int height = LineHeight(dc);
  ::SelectObject(dc, oldFont);
  printTop_ = 0;
  // With a line height of 15, three lines are drawn at 0, 15 and 30. printTop_ ends at 45, where
  // the next appended line goes.
  for (const Text& line : lines_) {
    DrawLineOnSurface(dc, line, printTop_);
    printTop_ += height;
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(panel, screen);
  ::InvalidateRect(panel, nullptr, FALSE);
}

// The lines must go first, since the rebuild draws whatever lines_ still holds.
void MainWindow::ClearOutput() {
  lines_.clear();
  RebuildPanelSurface();
}

// Draws just the new line at printTop_ instead of rebuilding the surface. Lines below the panel's
// bottom edge are clipped from the picture but stay in lines_, so they are still copied.
void MainWindow::AppendOutputLine(const Text& line) {
  HWND panel = Control(kPicture1Id);
  HDC screen = ::GetDC(panel);
  if (persistentDrawing_ && surface_) {
    lines_.push_back(line);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, surface_);
    HGDIOBJ oldFont = ::SelectObject(dc, windowFont_);
    const int height = LineHeight(dc);
    ::SelectObject(dc, oldFont);
    DrawLineOnSurface(dc, line, printTop_);
    printTop_ += height;
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::InvalidateRect(panel, nullptr, FALSE);
  } else {
    // Without persistent drawing the line goes straight to the screen and the next repaint
    // removes it; it is not part of the report kept for copying.
    HGDIOBJ oldFont = ::SelectObject(screen, windowFont_);
    const int height = LineHeight(screen);
    ::SelectObject(screen, oldFont);
    DrawLineOnSurface(screen, line, printTop_);
    printTop_ += height;
  }
  ::ReleaseDC(panel, screen);
}

void MainWindow::AppendDriveLine(const Text& line) {
  ::SendMessageW(Control(kList1Id), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line)));
}

int MainWindow::SelectedIndex() const {
  LRESULT index = ::SendMessageW(Control(kList1Id), LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

// Throws std::out_of_range for an index outside the list, including the -1 that SelectedIndex
// returns when nothing is selected.
Text MainWindow::DriveLineText(int index) const {
  HWND list = Control(kList1Id);
  const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) throw std::out_of_range("no such drive list line");
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) throw std::out_of_range("no such drive list line");
  // LB_GETTEXTLEN leaves out the closing zero that LB_GETTEXT writes. A length of 20 needs a
  // buffer of 21, which is then cut back to the 20 characters copied.
  Text text(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT copied = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
  return text;
}

void MainWindow::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The user answers the box with the ordinary pointer, even in the middle of a report.
  const bool wasBusy = busy_;
  // The box runs its own message loop, in which WM_SETCURSOR still reaches this window. With busy_
  // set, that handler would bring the wait pointer back.
  busy_ = false;
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  const UINT style = MB_OK | (icon == MessageIcon::Critical ? MB_ICONERROR : MB_ICONWARNING);
  ::MessageBoxW(hwnd_, Wide(text), kProgramTitle, style);
  busy_ = wasBusy;
  if (busy_) ::SetCursor(previous);
}

// Puts a line break between lines and none after the last: "A" and "B" become "A\r\nB".
std::wstring MainWindow::ReportText() const {
  std::wstring text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += L"\r\n";
    for (char16_t c : lines_[i]) text += c == u'\0' ? L' ' : static_cast<wchar_t>(c);
  }
  // Zero characters became blanks above: the clipboard's text ends at the first zero.
  return text;
}

// Returns false without touching the clipboard when there is no report. The text is built before
// the clipboard is opened, so an exception while building it cannot leave the clipboard open.
bool MainWindow::CopyReport() {
  if (lines_.empty()) return false;
  const std::wstring text = ReportText();
  if (!::OpenClipboard(hwnd_)) return false;
  bool done = false;
  ::EmptyClipboard();
  // The extra character is the closing zero that CF_UNICODETEXT requires: 10 characters take 22
  // bytes.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  // SetClipboardData requires movable memory.
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = ::GlobalLock(memory)) {
      ::CopyMemory(target, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // After a successful SetClipboardData the system owns the memory, and freeing it here would
    // destroy the clipboard's content.
    if (!done) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return done;
}

// The report runs inside this call on the window's own thread. busy_ keeps the wait pointer
// through any WM_SETCURSOR that arrives meanwhile, and it is cleared even when the report throws a
// std::exception.
void MainWindow::OnCommand1() {
  busy_ = true;
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  try {
    ReportSelectedDrive(platform_, *this);
  } catch (const std::exception&) {
    // The report guards its own steps; nothing may unwind through the system's window code.
  }
  busy_ = false;
  ::SetCursor(previous);
}

// The address is read from the label's caption, so the link opens what the user sees. It is
// converted to ANSI bytes because the opener takes a std::string.
void MainWindow::OnLabel1() {
  const int length = ::GetWindowTextLengthW(Control(kLabel1Id));
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(::GetWindowTextW(Control(kLabel1Id), caption.data(), length + 1)));
  try {
    opener_(hwnd_, platform_.ansi.FromText(Text(caption.begin(), caption.end())));
  } catch (const std::exception&) {
    // A link that cannot be opened shows nothing of the program's own.
  }
}

void MainWindow::ShowPanelMenu(HWND panel, LPARAM where) {
  // Screen coordinates are signed: on a monitor left of the primary one, x may arrive as 0xFF38,
  // which the cast to short turns into -200 and not 65336.
  POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  if (at.x == -1 && at.y == -1) {  // from the keyboard: at the panel's corner
    at = {0, 0};
    ::ClientToScreen(panel, &at);
  }
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING | (lines_.empty() ? MF_GRAYED : 0), kCopyCommandId, L"&Copy\tCtrl+C");
  // TPM_RETURNCMD returns the chosen command here instead of sending WM_COMMAND. A dismissed menu
  // returns 0, and nothing is copied.
  const int chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
  ::DestroyMenu(menu);
  if (chosen == kCopyCommandId) CopyReport();
}

// True means the message has been dealt with and must not be dispatched again. Accelerators are
// tried first, before IsDialogMessageW handles Tab and the other dialog keys. Once the window is
// destroyed hwnd_ is null and messages pass through.
bool MainWindow::PreTranslate(MSG& msg) {
  if (!hwnd_) return false;
  if (accelerators_ && ::TranslateAcceleratorW(hwnd_, accelerators_, &msg)) return true;
  return ::IsDialogMessageW(hwnd_, &msg) != FALSE;
}

int MainWindow::Run() {
  MSG msg;
  // The comparison with 0 ends the loop on WM_QUIT, which gives 0, and on an error, which gives
  // -1.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// WM_NCCREATE ties the window to its object. hwnd_ is set here already, because OnMessage passes
// it to DefWindowProcW while CreateWindowExW is still running. Messages that come earlier find no
// object and get the default handling.
LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

// A case that returns has answered the message; one that breaks leaves the rest to DefWindowProcW.
LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == kCommand1Id && code == BN_CLICKED) OnCommand1();
      else if (id == kLabel1Id && code == STN_CLICKED) OnLabel1();
      else if (id == kCopyCommandId) CopyReport();
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Control(kLabel1Id)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, RGB(0, 0, 128));
        ::SetBkMode(dc, TRANSPARENT);
        // The brush belongs to the system and must not be deleted. It matches the window's
        // background, so the label shows no box around its text.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_SETCURSOR:
      if (busy_) {
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        // TRUE ends the processing. Controls offer this message to their parent first, so the wait
        // pointer holds over them too.
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // Give the focus back to the control that had it, List1 at first.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (lastFocus_) {
        ::SetFocus(lastFocus_);
        // Returning here skips DefWindowProcW, which would move the focus to the main window
        // itself.
        return 0;
      }
      break;
    // DefWindowProcW does not remember a font set with WM_SETFONT, so the window answers for
    // itself.
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(windowFont_);
    case WM_SYSCOLORCHANGE:
      // The panel follows the colour scheme: redraw its lines in the new colours.
      RebuildPanelSurface();
      break;
    case kWmDpiChanged: {
      // Set first, because the three steps below all read dpi_. At 150 % scaling the value is 144.
      dpi_ = HIWORD(wParam);
      CreateFonts();
      ApplyLayout();
      ResizeToClient(reinterpret_cast<const RECT*>(lParam));
      return 0;
    }
    case WM_CLOSE:
      ::DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Cleared so that the destructor does not destroy the window again and PreTranslate stops
      // using it.
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The panel carries no pointer of its own: the object is found through the parent's user data,
// which WindowProc sets before the controls are created.
LRESULT CALLBACK MainWindow::PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = ::GetParent(hwnd);
  auto* self = parent ? reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(parent, GWLP_USERDATA)) : nullptr;
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnPanelMessage(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::OnPanelMessage(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the surface covers every pixel
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps{};
      // WM_PRINTCLIENT brings its own device context and needs no BeginPaint. For WM_PAINT,
      // BeginPaint and EndPaint must pair up, or the area stays invalid and the message keeps
      // coming.
      HDC target = message == WM_PAINT ? ::BeginPaint(panel, &ps) : reinterpret_cast<HDC>(wParam);
      RECT client{};
      ::GetClientRect(panel, &client);
      if (surface_) {
        HDC dc = ::CreateCompatibleDC(target);
        HGDIOBJ old = ::SelectObject(dc, surface_);
        ::BitBlt(target, 0, 0, surfaceSize_.cx, surfaceSize_.cy, dc, 0, 0, SRCCOPY);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
      } else {
        ::FillRect(target, &client, ::GetSysColorBrush(COLOR_WINDOW));
      }
      if (message == WM_PAINT) {
        // The focus rectangle goes on the screen and not on surface_, so losing the focus needs
        // just a repaint. DrawFocusRect inverts pixels and would erase itself if drawn twice, so
        // it follows a fresh copy of the surface.
        if (::GetFocus() == panel) ::DrawFocusRect(target, &client);
        ::EndPaint(panel, &ps);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(panel, nullptr, FALSE);
      return 0;
    // A window of a custom class does not take the focus on a click by itself.
    case WM_LBUTTONDOWN:
      ::SetFocus(panel);
      return 0;
    case WM_CONTEXTMENU:
      ShowPanelMenu(panel, lParam);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(panel, message, wParam, lParam);
}

}  // namespace tolvex::win32

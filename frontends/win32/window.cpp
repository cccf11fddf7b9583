#include "frontends/win32/window.h"

#include <exception>
#include <tuple>
#include <stdexcept>

#include <objbase.h>
#include <shellapi.h>

#include "frontends/win32/layout.h"

namespace tolvex::win32 {

namespace {

// Both style constants also go to ResizeToClient, so the frame it allows for matches the real one.
// WS_CLIPCHILDREN keeps the window's background from being painted over the controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// The pointer borrows the text's own buffer, so it is valid only while that text lives unchanged.
const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

COLORREF ToColorRef(ui::Rgb colour) { return RGB(colour.red, colour.green, colour.blue); }

ui::Rgb FromColorRef(COLORREF colour) {
  return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

}  // namespace

bool SystemHighContrast() {
  HIGHCONTRASTW contrast{};
  // The system checks cbSize and refuses the call without it; a refused call counts as high
  // contrast off.
  contrast.cbSize = sizeof(contrast);
  return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The controller receives this object before panel_ and hwnd_ are initialised, because they are
// declared after it. The member order therefore matters: a callback made from the controller's
// constructor would reach members that do not exist yet.
MainWindow::MainWindow(HINSTANCE instance, const Platform& platform, LinkOpener opener,
                       HighContrastQuery highContrast)
    : instance_(instance),
      opener_(std::move(opener)),
      highContrast_(std::move(highContrast)),
      controller_(platform, *this, u"\r\n") {}

MainWindow::~MainWindow() {
  // The window goes first, while the fonts and icons it uses still exist. If the user has already
  // closed it, hwnd_ is null and this step is skipped.
  if (hwnd_) ::DestroyWindow(hwnd_);
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
  DeleteFonts();
  if (bigIcon_) ::DestroyIcon(bigIcon_);
  if (smallIcon_) ::DestroyIcon(smallIcon_);
  // Balances only a successful CoInitializeEx. On a thread already in a multithreaded apartment
  // the join fails, comJoined_ stays false, and that apartment is left alone.
  if (comJoined_) ::CoUninitialize();
}

bool MainWindow::RegisterWindowClass() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // Registering the same class twice fails, so a second MainWindow in the process reuses the first
  // registration.
  if (::GetClassInfoExW(instance_, kWindowClass, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainWindow::WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour given in place of a brush is its index plus one, so that index 0 is not taken
  // for a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kWindowClass;
  return ::RegisterClassExW(&wc) != 0;
}

bool MainWindow::Create(int show) {
  if (hwnd_ || !RegisterWindowClass()) return false;
  showCommand_ = show;
  // ShellExecute may hand the address to a shell extension that uses COM: the shell asks for a
  // single-threaded apartment on the calling thread. A thread already in one counts as well.
  if (!comJoined_) comJoined_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

  // The last argument, this, reaches WindowProc in WM_NCCREATE. The default size is provisional:
  // the density is read from the created window, and ResizeToClient sets the final size below.
  hwnd_ = ::CreateWindowExW(kWindowExStyle, kWindowClass, kCaption, kWindowStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  dpi_ = WindowDpi(hwnd_);

  // A fixed window: the system menu offers Move and Close only.
  if (HMENU system = ::GetSystemMenu(hwnd_, FALSE)) {
    for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
      ::DeleteMenu(system, command, MF_BYCOMMAND);
  }

  LoadIcons();

  // Created in Tab order: List1, Picture1, Command1, Label1 (a label never takes the focus).
  const DWORD child = WS_CHILD | WS_VISIBLE;
  auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    // Controls start with no size, and ApplyLayout places them. For a child window the menu
    // argument carries the control's id.
    return ::CreateWindowExW(exStyle, cls, text, child | style, 0, 0, 0, 0, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  };
  // LBS_NOTIFY: a double-click on a line is told to the window.
  HWND list = make(WS_EX_CLIENTEDGE, L"LISTBOX", nullptr,
                   WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_NOTIFY, kList1Id);
  const bool panel = panel_.Create(instance_, hwnd_, kPicture1Id, [this](POINT where) { ShowPanelMenu(where); });
  HWND button = make(0, L"BUTTON", kButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, kCommand1Id);
  HWND label = make(0, L"STATIC", kWebAddress, SS_CENTER | SS_NOTIFY, kLabel1Id);
  // On this failure hwnd_ stays set, so another Create returns false and the destructor removes
  // the partial window.
  if (!list || !panel || !button || !label) return false;

  ACCEL copy{FCONTROL | FVIRTKEY, 'C', kCopyCommandId};
  accelerators_ = ::CreateAcceleratorTableW(&copy, 1);

  CreateFonts();
  ApplyLayout();
  ResizeToClient(hwnd_, kWindowStyle, kWindowExStyle, dpi_, nullptr);
  lastFocus_ = list;
  ::SetFocus(list);
  // Runs after the controls exist, since the controller may call back to recolour the label.
  controller_.SchemeChanged();
  return true;
}

// The icon's image of the monitor's size: the icon group holds 16 to 256 pixels, so a denser
// monitor gets a drawn image rather than a stretched one.
void MainWindow::LoadIcons() {
  // Each tuple holds a pointer to the member, so the assignment through it updates bigIcon_ or
  // smallIcon_ itself. At 144 dpi a 16-pixel small icon is loaded at 24 pixels and a 32-pixel big
  // one at 48.
  for (auto [which, icon, width, height] : {std::tuple{ICON_BIG, &bigIcon_, SM_CXICON, SM_CYICON},
                                            std::tuple{ICON_SMALL, &smallIcon_, SM_CXSMICON, SM_CYSMICON}}) {
    HICON loaded = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                   MetricForDpi(width, dpi_), MetricForDpi(height, dpi_), 0));
    // A failed load keeps the icon already in use. Otherwise the window gets the new icon before
    // the old one is destroyed, so it is not left holding a dead handle.
    if (!loaded) continue;
    ::SendMessageW(hwnd_, WM_SETICON, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(loaded));
    if (*icon) ::DestroyIcon(*icon);
    *icon = loaded;
  }
}

void MainWindow::ShowWindow() {
  ::ShowWindow(hwnd_, showCommand_);
  ::UpdateWindow(hwnd_);
}

// As the close button does, once the message that asked for it is done with.
void MainWindow::CloseWindow() {
  if (hwnd_) ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainWindow::CreateFonts() {
  // WM_SETFONT lends a font without passing ownership, so the members remain the owners and the
  // previous set is freed here.
  DeleteFonts();
  windowFont_ = MakeFont(ui::kWindowFont, dpi_);
  boldFont_ = MakeFont(ui::kControlFont, dpi_);
  linkFont_ = MakeFont(ui::kLinkFont, dpi_);
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), FALSE);
  ::SendMessageW(Control(kList1Id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  ::SendMessageW(Control(kCommand1Id), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  ::SendMessageW(Control(kLabel1Id), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
  panel_.SetFont(windowFont_);
}

void MainWindow::DeleteFonts() {
  // Clearing each handle lets this run repeatedly, from CreateFonts and again from the destructor,
  // without deleting a font twice.
  for (HFONT* font : {&windowFont_, &boldFont_, &linkFont_}) {
    if (*font) ::DeleteObject(*font);
    *font = nullptr;
  }
}

void MainWindow::ApplyLayout() {
  Place(Control(kList1Id), ui::kList1Twips, dpi_);
  Place(Control(kCommand1Id), ui::kCommand1Twips, dpi_);
  Place(Control(kPicture1Id), ui::kPicture1Twips, dpi_);
  Place(Control(kLabel1Id), ui::kLabel1Twips, dpi_);
  panel_.Rebuild();
}

void MainWindow::ClearPanel() { panel_.Clear(); }

void MainWindow::DrawPanelLine(const Text& shown) { panel_.AppendLine(shown); }

// The list is created without LBS_SORT, so lines stay in the order they are added and an index
// matches that order.
void MainWindow::AppendDriveLine(const Text& line) {
  ::SendMessageW(Control(kList1Id), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line)));
}

int MainWindow::SelectedIndex() const {
  LRESULT index = ::SendMessageW(Control(kList1Id), LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

Text MainWindow::DriveLineText(int index) const {
  HWND list = Control(kList1Id);
  const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) throw std::out_of_range("no such drive list line");
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) throw std::out_of_range("no such drive list line");
  // The reported length leaves out the terminator that LB_GETTEXT writes. For "abc" the length is
  // 3, the buffer 4, and the text is cut back to the 3 characters copied.
  Text text(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT copied = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
  return text;
}

void MainWindow::ShowMessageBox(const Text& title, const Text& text, MessageIcon icon) {
  UINT style = MB_OK | (icon == MessageIcon::Critical ? MB_ICONERROR : MB_ICONWARNING);
  // Before the window is shown (the enumeration's box at the start), a box it owned would have no
  // taskbar button and could open behind other windows: it has no owner then, comes to the
  // foreground, and holds the thread's windows as the owner would.
  HWND owner = hwnd_ && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  if (!owner) style |= MB_TASKMODAL | MB_SETFOREGROUND;
  ::MessageBoxW(owner, Wide(text), Wide(title), style);
}

void MainWindow::DrawLinkColour(ui::Rgb) {
  // The label asks for its colour (WM_CTLCOLORSTATIC) when it paints: the controller's.
  if (HWND label = hwnd_ ? Control(kLabel1Id) : nullptr) ::InvalidateRect(label, nullptr, TRUE);
}

bool MainWindow::DesktopHighContrast() const { return highContrast_ && highContrast_(); }

ui::Rgb MainWindow::SchemeLinkColour() const { return FromColorRef(::GetSysColor(COLOR_HOTLIGHT)); }

// The label is drawn on the button face (WM_CTLCOLORSTATIC).
ui::Rgb MainWindow::LinkBackground() const { return FromColorRef(::GetSysColor(COLOR_BTNFACE)); }

bool MainWindow::OpenAddress(const Text& address) {
  return opener_ && opener_(hwnd_, std::wstring(address.begin(), address.end()));
}

// Calls must come in pairs: a second true in a row would save the wait cursor as the one to
// restore. WM_SETCURSOR keeps the wait cursor up when the mouse moves meanwhile.
void MainWindow::ShowBusyPointer(bool busy) {
  if (busy) {
    cursorBeforeBusy_ = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  } else {
    ::SetCursor(cursorBeforeBusy_ ? cursorBeforeBusy_ : ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  }
}

bool MainWindow::PutOnClipboard(const Text& text) {
  if (!::OpenClipboard(hwnd_)) return false;
  bool done = false;
  ::EmptyClipboard();
  // Room for the terminator that CF_UNICODETEXT needs: 10 characters take 22 bytes.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = ::GlobalLock(memory)) {
      ::CopyMemory(target, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
    // failure.
    if (!done) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return done;
}

void MainWindow::ShowPanelMenu(POINT at) {
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING | (controller_.CanCopy() ? 0 : MF_GRAYED), kCopyCommandId, L"&Copy\tCtrl+C");
  // TPM_RETURNCMD returns the chosen command instead of sending WM_COMMAND, so Copy runs once; a
  // dismissed menu returns 0.
  const int chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
  ::DestroyMenu(menu);
  if (chosen == kCopyCommandId) controller_.Copy();
}

// The order matters: IsDialogMessageW would turn Enter into a press of the default button, so the
// list's Enter and the accelerator are tried first. It also dispatches what it handles, so the
// caller must not dispatch a message for which this returns true.
bool MainWindow::PreTranslate(MSG& msg) {
  if (!hwnd_) return false;
  // Enter on the drive list runs the report, as a double-click on a line does.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == Control(kList1Id)) {
    controller_.DriveLineActivated();
    return true;
  }
  if (accelerators_ && ::TranslateAcceleratorW(hwnd_, accelerators_, &msg)) return true;
  return ::IsDialogMessageW(hwnd_, &msg) != FALSE;
}

int MainWindow::Run() {
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; either one ends the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before this one find no user data and get default handling. Setting hwnd_
  // here makes it usable while CreateWindowExW is still running.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return self->OnMessage(hwnd, message, wParam, lParam);
}

void MainWindow::OnCommand(int id, int code) {
  if (id == kCommand1Id && code == BN_CLICKED) controller_.RunReport();
  else if (id == kList1Id && code == LBN_DBLCLK) controller_.DriveLineActivated();
  else if (id == kLabel1Id && code == STN_CLICKED) controller_.OpenWebAddress();
  else if (id == kCopyCommandId) controller_.Copy();
  // Esc: IsDialogMessage turns it into IDCANCEL, whichever control has the focus.
  else if (id == IDCANCEL) controller_.Escape();
}

// Gives the focus back to the control that had it, List1 at first; true when it did.
bool MainWindow::OnActivate(HWND hwnd, bool inactive) {
  if (inactive) {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(hwnd, focus)) lastFocus_ = focus;
    return false;
  }
  if (!lastFocus_) return false;
  ::SetFocus(lastFocus_);
  return true;
}

// `hwnd` is the window the message is for: it stays valid until WM_NCDESTROY, after hwnd_ is
// cleared at WM_DESTROY.
LRESULT MainWindow::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Control(kLabel1Id)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ToColorRef(controller_.LinkColour()));
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_SETCURSOR:
      if (controller_.BusyPointer()) {
        ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (OnActivate(hwnd, LOWORD(wParam) == WA_INACTIVE)) return 0;
      break;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(windowFont_);
    case WM_SYSCOLORCHANGE:
      // The panel follows the colour scheme: its lines again in the new colours; the controller
      // asks again for high contrast and gives the link its colour.
      panel_.Rebuild();
      controller_.SchemeChanged();
      break;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETHIGHCONTRAST) controller_.SchemeChanged();
      break;
    case kWmDpiChanged: {
      dpi_ = HIWORD(wParam);
      CreateFonts();
      LoadIcons();
      ApplyLayout();
      ResizeToClient(hwnd, kWindowStyle, kWindowExStyle, dpi_, reinterpret_cast<const RECT*>(lParam));
      return 0;
    }
    case WM_CLOSE:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tolvex::win32

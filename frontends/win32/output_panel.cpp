#include "frontends/win32/output_panel.h"

#include <algorithm>

#include "frontends/win32/panel_accessible.h"

namespace tolvex::win32 {

namespace {

constexpr wchar_t kPanelClass[] = L"tolvex2.Picture1";

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

bool RegisterPanelClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExW(instance, kPanelClass, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kPanelClass;
  return ::RegisterClassExW(&wc) != 0;
}

}  // namespace

OutputPanelControl::~OutputPanelControl() {
  DropAccessible();
  if (surface_) ::DeleteObject(surface_);
}

void OutputPanelControl::DropAccessible() {
  if (!accessible_) return;
  accessible_->Disconnect();
  accessible_->Release();
  accessible_ = nullptr;
}

Text OutputPanelControl::JoinedText() const {
  Text text;
  for (const Text& line : lines_) {
    if (&line != &lines_.front()) text += u"\r\n";
    text += line;
  }
  return text;
}

void OutputPanelControl::AnnounceChange() const {
  if (hwnd_) ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd_, OBJID_CLIENT, CHILDID_SELF);
}

bool OutputPanelControl::Create(HINSTANCE instance, HWND parent, int id, MenuRequest onMenu) {
  if (hwnd_ || !RegisterPanelClass(instance, &OutputPanelControl::Proc)) return false;
  onMenu_ = std::move(onMenu);
  hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, kPanelClass, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0,
                            0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  return hwnd_ != nullptr;
}

int OutputPanelControl::LineHeight(HDC dc) const {
  HGDIOBJ old = ::SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  return metrics.tmHeight;
}

void OutputPanelControl::DrawLine(HDC dc, const Text& line, int top) const {
  HGDIOBJ oldFont = ::SelectObject(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  // One whole line at the print position; text past the right edge is clipped, never wrapped.
  ::TextOutW(dc, 0, top, Wide(line), static_cast<int>(line.size()));
  ::SelectObject(dc, oldFont);
}

void OutputPanelControl::Rebuild() {
  if (!hwnd_) return;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  if (surface_) ::DeleteObject(surface_);
  surface_ = nullptr;
  surfaceSize_ = {client.right, client.bottom};
  printTop_ = 0;
  if (surfaceSize_.cx <= 0 || surfaceSize_.cy <= 0) return;

  HDC screen = ::GetDC(hwnd_);
  surface_ = ::CreateCompatibleBitmap(screen, surfaceSize_.cx, surfaceSize_.cy);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, surface_);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  const int height = LineHeight(dc);
  for (const Text& line : lines_) {
    DrawLine(dc, line, printTop_);
    printTop_ += height;
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(hwnd_, screen);
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void OutputPanelControl::Clear() {
  lines_.clear();
  Rebuild();
  AnnounceChange();
}

void OutputPanelControl::AppendLine(const Text& line) {
  lines_.push_back(line);
  AnnounceChange();
  if (!surface_) return;
  HDC screen = ::GetDC(hwnd_);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, surface_);
  DrawLine(dc, line, printTop_);
  printTop_ += LineHeight(dc);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(hwnd_, screen);
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CALLBACK OutputPanelControl::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<OutputPanelControl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->DropAccessible();
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->OnMessage(hwnd, message, wParam, lParam);
}

LRESULT OutputPanelControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the surface covers every pixel
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps{};
      HDC target = message == WM_PAINT ? ::BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wParam);
      RECT client{};
      ::GetClientRect(hwnd, &client);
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
        if (::GetFocus() == hwnd) ::DrawFocusRect(target, &client);
        ::EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      ::SetFocus(hwnd);
      return 0;
    // The lines are the window's text: what a screen reader or an automation tool reads of it.
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(JoinedText().size());
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      if (wParam == 0 || buffer == nullptr) return 0;
      const Text text = JoinedText();
      const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(wParam) - 1);
      std::copy_n(text.data(), copied, buffer);
      buffer[copied] = L'\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_GETOBJECT:
      // OBJID_CLIENT arrives as a 32-bit value, also in a 64-bit program.
      if (static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        if (!accessible_) accessible_ = PanelAccessible::Create(hwnd, [this] { return JoinedText(); });
        if (accessible_) return ::LresultFromObject(__uuidof(IAccessible), wParam, accessible_);
      }
      break;
    case WM_CONTEXTMENU: {
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (at.x == -1 && at.y == -1) {  // from the keyboard: at the panel's corner
        at = {0, 0};
        ::ClientToScreen(hwnd, &at);
      }
      if (onMenu_) onMenu_(at);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tolvex::win32

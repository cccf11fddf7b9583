// Drives a running tolvex.exe for a screenshot: selects the first drive, clicks the button and
// prints the window's rectangle on the screen ("left top width height").
#include <windows.h>

#include <cstdio>

int main() {
  HWND window = nullptr;
  for (int i = 0; i < 100 && !window; ++i) {
    window = ::FindWindowW(L"tolvex2", nullptr);
    if (!window) ::Sleep(100);
  }
  if (!window) return 1;
  ::Sleep(500);
  ::SendMessageW(::GetDlgItem(window, 101), LB_SETCURSEL, 0, 0);
  ::SendMessageW(::GetDlgItem(window, 102), BM_CLICK, 0, 0);
  ::SetFocus(::GetDlgItem(window, 101));
  ::Sleep(500);
  RECT r{};
  ::GetWindowRect(window, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

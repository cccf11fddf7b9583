/*
 * Opens an address by one of two routes, chosen by whether the calling program is elevated. The
 * desktop route walks a chain of COM interfaces, each got from an earlier one, and returns false
 * at the first link that fails; the plain route is a single ShellExecuteW call. The function that
 * chooses takes both routes as parameters, and OpenAsDesktopUser binds the real ones after
 * resolving the address. Nothing here initialises COM, so the calling thread must already be in an
 * apartment.
 */
#include "frontends/win32/shell_open.h"

#include "backends/win32/elevation.h"

#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace tolvex::win32 {

namespace {

// Releases a COM interface at the end of its scope.
template <typename Interface>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p_) p_->Release();
  }
  Interface** Out() { return &p_; }
  // Neither Out form releases a pointer already held, so each holder may be filled only once.
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }
  Interface* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

}  // namespace

bool OpenThroughDesktopShell(HWND, const std::wstring& address) {
  Held<IShellWindows> windows;
  if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.OutVoid())))
    return false;
  VARIANT desktop;
  ::VariantInit(&desktop);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT none;
  ::VariantInit(&none);
  long found = 0;
  Held<IDispatch> window;
  // FindWindowSW can return S_FALSE, which is a success code, when it finds no window; hence the
  // comparison with S_OK rather than FAILED.
  if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &found, SWFO_NEEDDISPATCH, window.Out()) != S_OK || !window)
    return false;
  Held<IServiceProvider> services;
  if (FAILED(window->QueryInterface(IID_IServiceProvider, services.OutVoid()))) return false;
  Held<IShellBrowser> browser;
  if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid()))) return false;
  Held<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.Out())) || !view) return false;
  Held<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid()))) return false;
  Held<IShellFolderViewDual> folderView;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid()))) return false;
  Held<IDispatch> application;
  if (FAILED(folderView->get_Application(application.Out())) || !application) return false;
  Held<IShellDispatch2> shell;
  if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.OutVoid()))) return false;

  BSTR file = ::SysAllocString(address.c_str());
  BSTR open = ::SysAllocString(L"open");
  VARIANT parameters, directory, operation, show;
  for (VARIANT* v : {&parameters, &directory, &operation, &show}) ::VariantInit(v);
  // The VARIANT only borrows the string: VariantClear is not called on it, and the SysFreeString
  // below releases it once.
  operation.vt = VT_BSTR;
  operation.bstrVal = open;
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  // SysAllocString returns null when memory runs out; the call is then skipped and the error code
  // makes the result false. SysFreeString accepts null.
  const HRESULT result = file && open ? shell->ShellExecute(file, parameters, directory, operation, show) : E_OUTOFMEMORY;
  ::SysFreeString(file);
  ::SysFreeString(open);
  return SUCCEEDED(result);
}

bool OpenWithShell(HWND owner, const std::wstring& address) {
  const HINSTANCE result = ::ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // The returned value is a status number and not a real handle: 2 (file not found) gives false,
  // 42 gives true.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool OpenForDesktopUser(HWND owner, const std::wstring& address, bool elevated, const AddressOpener& desktopShell,
                        const AddressOpener& plain) {
  // An empty std::function would throw when called, so a missing opener counts as a failure.
  if (elevated) return desktopShell && desktopShell(owner, address);
  return plain && plain(owner, address);
}

std::wstring BesideProgram(const std::wstring& address) {
  if (address.empty() || address.find_first_of(L":\\/") != std::wstring::npos) return address;
  std::wstring program(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  // A path that does not fit returns the buffer's full size, so a length of 260 means a truncated
  // path and the address is left unresolved.
  if (length == 0 || length >= program.size()) return address;
  program.resize(length);
  // The +1 keeps the separator: in C:\Tools\tolvex.exe the last one is at 8, so nine characters,
  // C:\Tools\, go before the address.
  return program.substr(0, program.find_last_of(L"\\/") + 1) + address;
}

bool OpenAsDesktopUser(HWND owner, const std::wstring& address) {
  return OpenForDesktopUser(owner, BesideProgram(address), ProcessIsElevated(), OpenThroughDesktopShell,
                            OpenWithShell);
}

}  // namespace tolvex::win32

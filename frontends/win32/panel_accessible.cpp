#include "frontends/win32/panel_accessible.h"

#include "frontends/window/design.h"

namespace tolvex::win32 {

namespace {

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

HRESULT Give(const Text& text, BSTR* out) {
  *out = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

PanelAccessible* PanelAccessible::Create(HWND panel, std::function<Text()> text) {
  IAccessible* system = nullptr;
  // __uuidof, not IID_IAccessible: the 64-bit toolchain's oleacc and uuid libraries both define that.
  const HRESULT made =
      ::CreateStdAccessibleObject(panel, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&system));
  if (FAILED(made) || !system) return nullptr;
  return new PanelAccessible(system, std::move(text));
}

PanelAccessible::~PanelAccessible() { Disconnect(); }

void PanelAccessible::Disconnect() {
  if (system_) system_->Release();
  system_ = nullptr;
  text_ = nullptr;
}

HRESULT PanelAccessible::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG PanelAccessible::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

ULONG PanelAccessible::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT PanelAccessible::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT PanelAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT PanelAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT PanelAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT PanelAccessible::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (!system_) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return E_INVALIDARG;
  return Give(ui::kReportPanelName, name);
}

HRESULT PanelAccessible::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!system_) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return E_INVALIDARG;
  return Give(text_ ? text_() : Text(), value);
}

HRESULT PanelAccessible::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_POINTER;
  ::VariantInit(role);
  if (!system_) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return E_INVALIDARG;
  role->vt = VT_I4;
  role->lVal = ROLE_SYSTEM_TEXT;
  return S_OK;
}

// The system's state of the window (focusable, focused, invisible...) and read-only: the report
// is read, not edited.
HRESULT PanelAccessible::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_POINTER;
  ::VariantInit(state);
  if (!system_) return RPC_E_DISCONNECTED;
  if (!IsSelf(child)) return E_INVALIDARG;
  const HRESULT result = system_->get_accState(child, state);
  if (FAILED(result) || state->vt != VT_I4) {
    ::VariantClear(state);
    state->vt = VT_I4;
    state->lVal = 0;
  }
  state->lVal |= STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
  return S_OK;
}

// The rest as the system answers for the panel's window.
HRESULT PanelAccessible::get_accParent(IDispatch** parent) {
  return system_ ? system_->get_accParent(parent) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accChildCount(long* count) {
  return system_ ? system_->get_accChildCount(count) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accChild(VARIANT child, IDispatch** object) {
  return system_ ? system_->get_accChild(child, object) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accDescription(VARIANT child, BSTR* description) {
  return system_ ? system_->get_accDescription(child, description) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accHelp(VARIANT child, BSTR* help) {
  return system_ ? system_->get_accHelp(child, help) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) {
  return system_ ? system_->get_accHelpTopic(file, child, topic) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  return system_ ? system_->get_accKeyboardShortcut(child, shortcut) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accFocus(VARIANT* child) {
  return system_ ? system_->get_accFocus(child) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accSelection(VARIANT* children) {
  return system_ ? system_->get_accSelection(children) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
  return system_ ? system_->get_accDefaultAction(child, action) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::accSelect(long flags, VARIANT child) {
  return system_ ? system_->accSelect(flags, child) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
  return system_ ? system_->accLocation(left, top, width, height, child) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
  return system_ ? system_->accNavigate(direction, start, end) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::accHitTest(long left, long top, VARIANT* child) {
  return system_ ? system_->accHitTest(left, top, child) : RPC_E_DISCONNECTED;
}
HRESULT PanelAccessible::accDoDefaultAction(VARIANT child) {
  return system_ ? system_->accDoDefaultAction(child) : RPC_E_DISCONNECTED;
}
// The report is the program's, not the reader's to change.
HRESULT PanelAccessible::put_accName(VARIANT, BSTR) { return system_ ? E_NOTIMPL : RPC_E_DISCONNECTED; }
HRESULT PanelAccessible::put_accValue(VARIANT, BSTR) { return system_ ? E_NOTIMPL : RPC_E_DISCONNECTED; }

}  // namespace tolvex::win32

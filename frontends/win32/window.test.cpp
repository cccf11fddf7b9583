// The real window, created on the display and driven through its own messages, on scripted drives.
// The records and their calls before <windows.h>, which defines several of their names as macros.
#include "backends/win32/records/storage_control.h"
#include "frontends/win32/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "report/report.h"
#include "testing/test_rig.h"
#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "frontends/win32/layout.h"
#include "text/utf8.h"

#include <objbase.h>
#include <oleacc.h>

namespace tolvex::win32 {
namespace {

void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;  // a window of an earlier test ended
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

// As the program's message loop: the window's keys (Tab, Esc, Ctrl+C) first.
void PumpThrough(MainWindow& window) {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT || window.PreTranslate(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

std::wstring WindowText(HWND hwnd) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

// The message box the window shows, seen from inside its modal loop.
struct SeenBox {
  bool seen = false;
  std::wstring title, text;
  HICON icon = nullptr;
  HWND owner = nullptr;
};

struct BoxAnswerer {
  static inline HWND owner = nullptr;
  static inline SeenBox box;

  static BOOL CALLBACK Child(HWND child, LPARAM) {
    wchar_t cls[32] = {};
    ::GetClassNameW(child, cls, 32);
    if (std::wstring(cls) != L"Static") return TRUE;
    if (::GetWindowLongW(child, GWL_STYLE) & SS_ICON)
      box.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    else if (!WindowText(child).empty())
      box.text = WindowText(child);
    return TRUE;
  }
  static BOOL CALLBACK TopLevel(HWND hwnd, LPARAM) {
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) != L"#32770" || (owner && ::GetWindow(hwnd, GW_OWNER) != owner)) return TRUE;
    box.seen = true;
    box.title = WindowText(hwnd);
    box.owner = ::GetWindow(hwnd, GW_OWNER);
    ::EnumChildWindows(hwnd, &Child, 0);
    ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // the user presses OK
    return FALSE;
  }
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (!box.seen) ::EnumThreadWindows(::GetCurrentThreadId(), &TopLevel, 0);
  }
  // Runs `action`, answering any box that `owner` shows meanwhile.
  static SeenBox During(HWND ownerWindow, const std::function<void()>& action) {
    owner = ownerWindow;
    box = {};
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &OnTimer);
    action();
    ::KillTimer(nullptr, timer);
    return box;
  }
};

std::wstring ClipboardText() {
  if (!::OpenClipboard(nullptr)) return L"(clipboard busy)";
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  std::wstring copied = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : L"";
  if (data) ::GlobalUnlock(data);
  ::CloseClipboard();
  return copied;
}

struct OpenedLink {
  HWND owner;
  std::wstring address;
};

class Window : public ::testing::Test, protected TestRig {
 protected:
  std::vector<OpenedLink> links;
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    storage.SetDrive(0, sim::SataDisk("WDC WD10EZEX-08WN4A0", "WD-WCC6Y0123456", "01.01A01", 0,
                                      sim::Geometry(121601, 255, 63, 512)));
    storage.SetDrive(1, sim::UsbDrive(true, "SanDisk", "Cruzer Blade", "1.00", "4C530001",
                                      sim::Geometry(1946, 255, 63, 512)));
  }
  void TearDown() override {
    window.reset();
    Pump();
  }
  void Open() {
    window = std::make_unique<MainWindow>(::GetModuleHandleW(nullptr), platform,
                                          [this](HWND owner, const std::wstring& address) {
                                            links.push_back({owner, address});
                                            return false;
                                          });
    ASSERT_TRUE(window->Create(SW_SHOWNORMAL));
    // As the program starts it: the load event, then the window shown.
    window->Controller().Start();
    Pump();
  }
  HWND List() const { return window->Control(kList1Id); }
  HWND Button() const { return window->Control(kCommand1Id); }
  HWND Panel() const { return window->Control(kPicture1Id); }
  HWND Label() const { return window->Control(kLabel1Id); }

  void Select(int index) { ::SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  void Click() { ::SendMessageW(Button(), BM_CLICK, 0, 0); }
  // What the core prints for the same drive into a plain recording panel.
  std::vector<Text> ExpectedReport(int drive) {
    SimulatedDrives same;
    same.SetDrive(drive, storage.DriveAt(drive));
    Platform other{same, ansi, numbers};
    RecordingView recorded;
    ReportDrive(other, drive, recorded);
    return recorded.outputLines;
  }
  // The panel's picture as it would be painted, and how many pixels differ from the background.
  std::vector<COLORREF> PanelPicture() {
    RECT client{};
    ::GetClientRect(Panel(), &client);
    HDC screen = ::GetDC(Panel());
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(Panel(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < client.bottom; y += 2)
      for (int x = 0; x < client.right; x += 2) pixels.push_back(::GetPixel(dc, x, y));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(Panel(), screen);
    return pixels;
  }
  static int Inked(const std::vector<COLORREF>& pixels) {
    const COLORREF background = ::GetSysColor(COLOR_WINDOW);
    int n = 0;
    for (COLORREF p : pixels) n += p != background;
    return n;
  }
};

TEST_F(Window, LoadFillsTheListInOrderWithNothingSelectedAndAnEmptyPanel) {
  Open();
  EXPECT_EQ(WindowText(window->Handle()), kCaption);
  ASSERT_EQ(::SendMessageW(List(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(window->DriveLineText(0), DriveListItem(0, DriveSizeOf(sim::Geometry(121601, 255, 63, 512), numbers)));
  EXPECT_EQ(window->DriveLineText(1), DriveListItem(1, DriveSizeOf(sim::Geometry(1946, 255, 63, 512), numbers)));
  EXPECT_THROW(window->DriveLineText(2), std::out_of_range);
  EXPECT_EQ(window->SelectedIndex(), -1);
  EXPECT_TRUE(window->Controller().Lines().empty());
  EXPECT_EQ(Inked(PanelPicture()), 0);
  // Sixteen numbers past the last drive are tried for a drive after a gap.
  std::vector<int> opened;
  for (int i = 0; i < 2 + kMostFailedOpensInARow; ++i) opened.push_back(i);
  EXPECT_EQ(storage.OpenedIndexes(), opened);
}

TEST_F(Window, TheLoadErrorBoxHasTheCriticalIcon) {
  sim::Drive denied;
  denied.openError = 5;
  storage.SetDrive(1, denied);
  storage.SetMessageText(5, "Access is denied.\r\n");
  SeenBox box = BoxAnswerer::During(nullptr, [&] { Open(); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.title, kProgramTitle);
  EXPECT_EQ(box.text, L"GetPhysicalDrives error:\r\nAccess is denied.\r\n\\\\.\\PHYSICALDRIVE1: error 0x5");
  EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_ERROR));
  // The window is not shown yet: the box is nobody's, so it has a taskbar button of its own.
  EXPECT_EQ(box.owner, nullptr);
  // The refused drive has its own line.
  EXPECT_EQ(::SendMessageW(List(), LB_GETCOUNT, 0, 0), 2);
}

TEST_F(Window, SelectingADriveAndClickingPrintsItsReport) {
  Open();
  Select(0);
  Click();
  Pump();
  const std::vector<Text> expected = ExpectedReport(0);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(window->Controller().Lines(), expected);
  EXPECT_GT(Inked(PanelPicture()), 0);

  // The second report replaces the first.
  Select(1);
  Click();
  Pump();
  EXPECT_EQ(window->Controller().Lines(), ExpectedReport(1));
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

TEST_F(Window, AClickWithNoSelectionWarnsAndLeavesThePanelEmpty) {
  Open();
  storage.ClearRecords();
  SeenBox box = BoxAnswerer::During(window->Handle(), [&] { Click(); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.owner, window->Handle());
  EXPECT_EQ(box.title, kProgramTitle);
  EXPECT_EQ(box.text, L"No drive selected.");
  EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_WARNING));
  EXPECT_TRUE(window->Controller().Lines().empty());
  EXPECT_TRUE(storage.Opens().empty());
}

TEST_F(Window, ThePanelKeepsItsLinesWhenCoveredAndUncovered) {
  Open();
  Select(0);
  Click();
  Pump();
  const std::vector<COLORREF> before = PanelPicture();
  ASSERT_GT(Inked(before), 0);
  RECT r{};
  ::GetWindowRect(window->Handle(), &r);
  HWND cover = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  Pump();
  ::DestroyWindow(cover);
  ::RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  EXPECT_EQ(PanelPicture(), before);
}

TEST_F(Window, CtrlCCopiesTheReportAsText) {
  Open();
  Select(1);
  Click();
  Pump();
  ASSERT_FALSE(window->Controller().Lines().empty());

  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  MSG msg{Panel(), WM_KEYDOWN, 'C', 0, 0, {0, 0}};
  const bool used = window->PreTranslate(msg);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  ASSERT_TRUE(used);

  // The drive's list line and the time it was read (local, to the minute), then each line as
  // the panel shows it, ended as Windows ends lines.
  const std::wstring copied = ClipboardText();
  const Text driveLine = window->DriveLineText(1);
  const std::wstring header = std::wstring(driveLine.begin(), driveLine.end()) + L"\r\n";
  ASSERT_EQ(copied.substr(0, header.size()), header);
  const std::wstring stamp = copied.substr(header.size(), copied.find(L"\r\n", header.size()) - header.size());
  ASSERT_EQ(stamp.size(), 16u) << ToUtf8(Text(stamp.begin(), stamp.end()));
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const wchar_t c = stamp[i];
    EXPECT_TRUE(i == 4 || i == 7 ? c == L'-' : i == 10 ? c == L' ' : i == 13 ? c == L':' : c >= L'0' && c <= L'9')
        << ToUtf8(Text(stamp.begin(), stamp.end()));
  }
  std::wstring expected = header + stamp + L"\r\n";
  for (const Text& line : window->Panel().Lines()) expected += std::wstring(line.begin(), line.end()) + L"\r\n";
  EXPECT_EQ(copied, expected);
}

TEST_F(Window, ThePanelsContextMenuCopiesTheReport) {
  Open();
  Select(0);
  Click();
  Pump();
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::CloseClipboard();
  // The user's keys wait in the queue for the menu: down to "Copy", then Enter.
  ::PostMessageW(Panel(), WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(Panel(), WM_KEYDOWN, VK_RETURN, 0);
  POINT at{10, 10};
  ::ClientToScreen(Panel(), &at);
  ::SendMessageW(Panel(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Panel()), MAKELPARAM(at.x, at.y));
  Pump();
  const std::wstring copied = ClipboardText();
  const Text report = window->Controller().CopyText();
  EXPECT_EQ(copied, std::wstring(report.begin(), report.end()));
  EXPECT_NE(copied.find(L"Capacity : "), std::wstring::npos);
}

// Zero characters and line breaks from a drive are drawn written out on their own line, and the
// clipboard gets what the panel shows: as many lines as the report has, none cut at a zero.
TEST_F(Window, ControlCharactersAreDrawnAndCopiedWrittenOut) {
  // An INQUIRY answer shorter than its fields: the lines carry zero characters.
  sim::Drive drive = sim::UsbDrive(true, "Ven", "Pro\r\nd", "1", "S1", sim::Geometry(10, 255, 63, 512));
  drive.scsi.at(SimulatedDrives::KeyOf(sim::Inquiry())).data.resize(20);
  storage.SetDrive(0, drive);
  Open();
  Select(0);
  Click();
  Pump();
  // The panel draws the controller's shown lines, and the clipboard gets its copy text: the policy
  // itself is the controller's, tested there.
  const std::vector<Text>& shown = window->Panel().Lines();
  EXPECT_EQ(shown, window->Controller().ShownLines());
  EXPECT_NE(shown, window->Controller().Lines());  // there was something to write out
  ASSERT_TRUE(window->Controller().Copy());
  const Text copy = window->Controller().CopyText();
  EXPECT_EQ(ClipboardText(), std::wstring(copy.begin(), copy.end()));
}

// What the load or a report raises is shown in a critical box, and the window goes on.
TEST_F(Window, AFailureDuringLoadOrReportShowsACriticalBox) {
  storage.duringOpen = [](OpenPurpose purpose) {
    if (purpose == OpenPurpose::List) throw std::runtime_error("the list broke");
  };
  SeenBox box = BoxAnswerer::During(nullptr, [&] { Open(); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.title, kProgramTitle);
  EXPECT_EQ(box.text, L"GetPhysicalDrives error:\r\nthe list broke");
  EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_ERROR));

  storage.duringOpen = [](OpenPurpose purpose) {
    if (purpose == OpenPurpose::Report) throw std::runtime_error("the report broke");
  };
  ::SendMessageW(List(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"\\\\.\\PHYSICALDRIVE0 : 931.51GB"));
  Select(0);
  box = BoxAnswerer::During(window->Handle(), [&] { Click(); });
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text, L"ReportSelectedDrive error:\r\nthe report broke");
  EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_ERROR));
  EXPECT_FALSE(window->Controller().Busy());
  EXPECT_NE(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_TRUE(::IsWindow(window->Handle()));
}

TEST_F(Window, ClickingTheLabelHandsItsAddressToTheOpener) {
  Open();
  ::SendMessageW(Label(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(Label(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Pump();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].owner, window->Handle());
  EXPECT_EQ(links[0].address, kWebAddress);
  EXPECT_EQ(links[0].address, L"" TOLVEX_LINK_ADDRESS);
  // The default address is the readme beside the program, wherever the program was started from.
  wchar_t self[MAX_PATH] = {};
  const std::wstring program(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
  EXPECT_EQ(BesideProgram(L"README.txt"), folder + L"README.txt");
  for (const wchar_t* address : {L"https://example.org/", L"file:///C:/x.txt", L"docs\\x.txt", L""})
    EXPECT_EQ(BesideProgram(address), address);
  EXPECT_EQ(WindowText(Label()), kWebAddress);
  EXPECT_TRUE(window->Controller().Lines().empty());
}

TEST_F(Window, CannotBeResizedMinimisedOrMaximised) {
  Open();
  const LONG style = ::GetWindowLongW(window->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);

  // The frame's edges and corners offer no sizing handle.
  RECT r{};
  ::GetWindowRect(window->Handle(), &r);
  const POINT edges[] = {{r.right - 1, r.bottom - 1}, {r.left, (r.top + r.bottom) / 2},
                         {(r.left + r.right) / 2, r.bottom - 1}, {r.right - 1, (r.top + r.bottom) / 2}};
  for (POINT p : edges) {
    const LRESULT hit = ::SendMessageW(window->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_TRUE(hit < HTSIZEFIRST || hit > HTSIZELAST) << "hit " << hit << " at " << p.x << "," << p.y;
  }
  HMENU system = ::GetSystemMenu(window->Handle(), FALSE);
  ASSERT_NE(system, nullptr);
  for (UINT command : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE})
    EXPECT_EQ(::GetMenuState(system, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
  EXPECT_NE(::GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// The controls stand where the shared design's conversion puts them at the display's density.
TEST_F(Window, ControlRectanglesAtTheDisplaysDensity) {
  Open();
  const int dpi = window->Dpi();
  RECT client{};
  ::GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, ui::TwipsToPixels(ui::kClientWidthTwips, dpi));
  EXPECT_EQ(client.bottom, ui::TwipsToPixels(ui::kClientHeightTwips, dpi));
  auto rectOf = [&](HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return ui::PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  EXPECT_EQ(rectOf(List()), ui::ToPixels(ui::kList1Twips, dpi));
  EXPECT_EQ(rectOf(Button()), ui::ToPixels(ui::kCommand1Twips, dpi));
  EXPECT_EQ(rectOf(Panel()), ui::ToPixels(ui::kPicture1Twips, dpi));
  EXPECT_EQ(rectOf(Label()), ui::ToPixels(ui::kLabel1Twips, dpi));
}

// The width of the window's title-bar icon (ICON_SMALL or ICON_BIG) in pixels.
int IconWidth(HWND hwnd, WPARAM which) {
  HICON icon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, which, 0));
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TEST_F(Window, MovingToADenserMonitorScalesTheLayoutAndKeepsTheReport) {
  Open();
  ASSERT_EQ(window->Dpi(), 96);
  EXPECT_EQ(IconWidth(window->Handle(), ICON_SMALL), 16);
  EXPECT_EQ(IconWidth(window->Handle(), ICON_BIG), 32);
  Select(0);
  Click();
  Pump();
  const std::vector<Text> lines = window->Controller().Lines();
  RECT suggested{40, 30, 40 + 600, 30 + 700};
  ::SendMessageW(window->Handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
  Pump();
  EXPECT_EQ(window->Dpi(), 144);
  RECT client{};
  ::GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, ui::TwipsToPixels(ui::kClientWidthTwips, 144));
  EXPECT_EQ(client.bottom, ui::TwipsToPixels(ui::kClientHeightTwips, 144));
  RECT r{};
  ::GetWindowRect(Panel(), &r);
  ::MapWindowPoints(nullptr, window->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ((ui::PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top}), ui::ToPixels(ui::kPicture1Twips, 144));
  LOGFONTW font{};
  HFONT handle = reinterpret_cast<HFONT>(::SendMessageW(Button(), WM_GETFONT, 0, 0));
  ASSERT_EQ(::GetObjectW(handle, sizeof(font), &font), static_cast<int>(sizeof(font)));
  EXPECT_EQ(font.lfHeight, FontHeight(ui::kFontCentipoints, 144));
  EXPECT_EQ(window->Controller().Lines(), lines);
  EXPECT_GT(Inked(PanelPicture()), 0);
  // The icons again, from the icon group's images for 150 %: 24 and 48 pixels.
  EXPECT_EQ(IconWidth(window->Handle(), ICON_SMALL), 24);
  EXPECT_EQ(IconWidth(window->Handle(), ICON_BIG), 48);
}

TEST_F(Window, TabGoesListPanelButtonAndListHasTheFocusFirst) {
  Open();
  HWND hwnd = window->Handle();
  EXPECT_EQ(::GetNextDlgTabItem(hwnd, List(), FALSE), Panel());
  EXPECT_EQ(::GetNextDlgTabItem(hwnd, Panel(), FALSE), Button());
  EXPECT_EQ(::GetNextDlgTabItem(hwnd, Button(), FALSE), List());  // the label takes no focus
  EXPECT_EQ(::GetFocus(), List());
}

TEST_F(Window, FontsAndIcon) {
  Open();
  auto faceOf = [](HWND control, LOGFONTW& font) {
    HFONT handle = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    return handle && ::GetObjectW(handle, sizeof(font), &font) == sizeof(font);
  };
  LOGFONTW font{};
  ASSERT_TRUE(faceOf(window->Handle(), font));
  EXPECT_EQ(std::wstring(font.lfFaceName), L"Segoe UI Semibold");
  EXPECT_EQ(font.lfWeight, 600);
  EXPECT_EQ(font.lfHeight, FontHeight(ui::kFontCentipoints, window->Dpi()));
  for (HWND control : {List(), Button(), Label()}) {
    ASSERT_TRUE(faceOf(control, font));
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Segoe UI");
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfUnderline != 0, control == Label());
    EXPECT_FALSE(font.lfItalic);
  }
  EXPECT_NE(::SendMessageW(window->Handle(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(Window, TheBusyCursorShowsWhileAReportRuns) {
  // Which cursor shows while each device request is outstanding.
  std::vector<HCURSOR> seen;
  storage.duringRequest = [&seen](SimulatedDrives::Call) { seen.push_back(::GetCursor()); };
  MainWindow second(::GetModuleHandleW(nullptr), platform, [](HWND, const std::wstring&) { return false; });
  ASSERT_TRUE(second.Create());
  second.Controller().Load();
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_FALSE(seen.empty());  // the geometry requests of the load event
  EXPECT_NE(seen.front(), wait);
  seen.clear();
  ::SendMessageW(second.Control(kList1Id), LB_SETCURSEL, 0, 0);
  ::SendMessageW(second.Control(kCommand1Id), BM_CLICK, 0, 0);
  ASSERT_FALSE(seen.empty());
  for (HCURSOR c : seen) EXPECT_EQ(c, wait);
  EXPECT_NE(::GetCursor(), wait);
}

// A child destroyed after the window's WM_DESTROY asks the window for its caption length: the
// window's answers from then on still come from the system's handling of that window.
LRESULT captionLengthAtChildDestroy = -1;
WNDPROC staticProc = nullptr;
LRESULT CALLBACK AskParentAtDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) captionLengthAtChildDestroy = ::SendMessageW(::GetParent(hwnd), WM_GETTEXTLENGTH, 0, 0);
  return ::CallWindowProcW(staticProc, hwnd, message, wParam, lParam);
}

TEST_F(Window, MessagesAfterDestroyGetTheWindowsOwnDefaultHandling) {
  Open();
  HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, window->Handle(), nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  staticProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AskParentAtDestroy)));
  captionLengthAtChildDestroy = -1;
  ::DestroyWindow(window->Handle());
  EXPECT_EQ(captionLengthAtChildDestroy, ::lstrlenW(kCaption));
}

// The shell's calls want a single-threaded apartment on the window's thread: the window joins one
// for as long as it lives.
TEST_F(Window, TheWindowsThreadIsInASingleThreadedApartment) {
  auto joinMultiThreaded = [] {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result)) ::CoUninitialize();
    return result;
  };
  ASSERT_EQ(joinMultiThreaded(), S_OK);
  Open();
  EXPECT_EQ(joinMultiThreaded(), RPC_E_CHANGED_MODE);
  window.reset();
  Pump();
  EXPECT_EQ(joinMultiThreaded(), S_OK);
}

ui::Rgb SystemColour(int index) {
  const COLORREF colour = ::GetSysColor(index);
  return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// The link's colour as the window hands it to the label: the controller's, asked of the system at
// the start and at each change of the system's colours or of its high-contrast switch, not at
// every paint.
TEST_F(Window, TheLinkFollowsTheHighContrastSwitch) {
  bool highContrast = false;
  int asked = 0;
  MainWindow shown(::GetModuleHandleW(nullptr), platform, [](HWND, const std::wstring&) { return false; },
                   [&] {
                     ++asked;
                     return highContrast;
                   });
  ASSERT_TRUE(shown.Create());
  auto colour = [&] {
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageW(shown.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(shown.Control(kLabel1Id)));
    const COLORREF text = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return text;
  };
  EXPECT_EQ(colour(), RGB(0, 0, 128));
  const int askedAtStart = asked;
  colour();
  EXPECT_EQ(asked, askedAtStart);  // a paint asks nothing
  // The user turns high contrast on while the window is open, and off again. The rule for the
  // colours is the controller's (tested there): here the hot-track colour it picks, if it reads.
  highContrast = true;
  ::SendMessageW(shown.Handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  const ui::Rgb chosen = ui::LinkColour(true, SystemColour(COLOR_HOTLIGHT), SystemColour(COLOR_BTNFACE));
  EXPECT_EQ(colour(), RGB(chosen.red, chosen.green, chosen.blue));
  EXPECT_TRUE(shown.Controller().HighContrast());
  highContrast = false;
  ::SendMessageW(shown.Handle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(colour(), RGB(0, 0, 128));
  Pump();
}

// The link against the button face it is drawn on, in the system's colours: the design's dark
// blue where it reads (4.5:1), else the hot-track colour where that reads, else white or black.
TEST_F(Window, TheLinkReadsOnEverySchemesBackground) {
  bool highContrast = false;
  MainWindow shown(::GetModuleHandleW(nullptr), platform, [](HWND, const std::wstring&) { return false; },
                   [&] { return highContrast; });
  ASSERT_TRUE(shown.Create());
  auto colour = [&] {
    HDC dc = ::CreateCompatibleDC(nullptr);
    const LRESULT brush = ::SendMessageW(shown.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(shown.Control(kLabel1Id)));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), ::GetSysColorBrush(COLOR_BTNFACE));
    const COLORREF text = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return text;
  };
  const INT elements[] = {COLOR_BTNFACE, COLOR_HOTLIGHT};
  const COLORREF saved[] = {::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_HOTLIGHT)};
  struct Restore {
    const INT* elements;
    const COLORREF* saved;
    ~Restore() { ::SetSysColors(2, elements, saved); }
  } restore{elements, saved};
  struct Case {
    const char* scheme;
    COLORREF face, hotTrack;
    bool highContrast;
    COLORREF expected;
  };
  for (const Case& c : {Case{"light", RGB(240, 240, 240), RGB(0, 102, 204), false, RGB(0, 0, 128)},
                        Case{"dark, the hot-track colour reads", RGB(32, 32, 32), RGB(102, 179, 255), false,
                             RGB(102, 179, 255)},
                        Case{"dark, its hot-track colour too dark", RGB(0x22, 0x20, 0x20), RGB(0x09, 0x86, 0xd3),
                             false, RGB(255, 255, 255)},
                        Case{"mid grey", RGB(127, 127, 127), RGB(0, 0, 255), false, RGB(0, 0, 0)},
                        Case{"high contrast black", RGB(0, 0, 0), RGB(255, 255, 0), true, RGB(255, 255, 0)},
                        Case{"high contrast white", RGB(255, 255, 255), RGB(0, 0, 159), true, RGB(0, 0, 159)}}) {
    SCOPED_TRACE(c.scheme);
    const COLORREF values[] = {c.face, c.hotTrack};
    ASSERT_TRUE(::SetSysColors(2, elements, values));
    highContrast = c.highContrast;
    // The system tells its windows; the window's own answer to that is what counts.
    ::SendMessageW(shown.Handle(), WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(colour(), c.expected);
  }
  Pump();
}

// Esc closes the window wherever the focus is in it, as the user's key reaches it: through the
// message loop.
TEST_F(Window, EscapeClosesTheWindow) {
  for (int control : {kList1Id, kPicture1Id, kCommand1Id}) {
    SCOPED_TRACE(control);
    Open();
    HWND handle = window->Handle();
    ::SetFocus(window->Control(control));
    ASSERT_EQ(::GetFocus(), window->Control(control));
    ::PostMessageW(window->Control(control), WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(window->Control(control), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    PumpThrough(*window);
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(window->Handle(), nullptr);
    window.reset();
    Pump();
  }
}

// A screen reader reads the report: the panel's window text is its lines, and its accessible
// object is a read-only text named Report whose value is the lines.
TEST_F(Window, AScreenReaderReadsTheReport) {
  Open();
  Select(1);
  Click();
  Pump();
  window->Controller().AppendOutputLine(Text(u"Serial Number : AB\0CD", 21));
  std::wstring expected;
  for (const Text& line : window->Controller().ShownLines())
    expected += (expected.empty() ? L"" : L"\r\n") + std::wstring(line.begin(), line.end());
  ASSERT_NE(expected.find(L"Capacity : "), std::wstring::npos);
  EXPECT_EQ(::SendMessageW(Panel(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(expected.size()));
  std::wstring text(expected.size() + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(Panel(), text.data(), static_cast<int>(text.size()))));
  EXPECT_EQ(text, expected);
  // A buffer too short gets the start of the text, ended within it.
  wchar_t shortBuffer[9] = {};
  EXPECT_EQ(::SendMessageW(Panel(), WM_GETTEXT, 9, reinterpret_cast<LPARAM>(shortBuffer)), 8);
  EXPECT_EQ(std::wstring(shortBuffer), expected.substr(0, 8));

  IAccessible* accessible = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(Panel(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&accessible)),
            S_OK);
  ASSERT_NE(accessible, nullptr);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  ASSERT_EQ(accessible->get_accName(self, &name), S_OK);
  EXPECT_EQ(std::wstring(name, ::SysStringLen(name)), L"Report");
  ::SysFreeString(name);
  VARIANT role{};
  ASSERT_EQ(accessible->get_accRole(self, &role), S_OK);
  EXPECT_EQ(role.vt, VT_I4);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
  VARIANT state{};
  ASSERT_EQ(accessible->get_accState(self, &state), S_OK);
  EXPECT_EQ(state.vt, VT_I4);
  EXPECT_TRUE(state.lVal & STATE_SYSTEM_READONLY);
  EXPECT_TRUE(state.lVal & STATE_SYSTEM_FOCUSABLE);
  BSTR value = nullptr;
  ASSERT_EQ(accessible->get_accValue(self, &value), S_OK);
  EXPECT_EQ(std::wstring(value, ::SysStringLen(value)), expected);
  ::SysFreeString(value);
  // A new report: the same object reads the new lines.
  Select(0);
  Click();
  Pump();
  value = nullptr;
  ASSERT_EQ(accessible->get_accValue(self, &value), S_OK);
  EXPECT_EQ(std::wstring(value, ::SysStringLen(value)).substr(0, 11), L"Capacity : ");
  ::SysFreeString(value);
  // The window goes while the reader still holds the object: it answers that it is gone.
  window.reset();
  Pump();
  value = nullptr;
  EXPECT_NE(accessible->get_accValue(self, &value), S_OK);
  EXPECT_EQ(value, nullptr);
  accessible->Release();
}

// A double-click on a line, or Enter on the list, runs the report as the button does.
TEST_F(Window, ADoubleClickOrEnterOnALineRunsTheReport) {
  Open();
  Select(1);
  ::SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kList1Id, LBN_DBLCLK), reinterpret_cast<LPARAM>(List()));
  Pump();
  EXPECT_EQ(window->Controller().Lines(), ExpectedReport(1));
  Select(0);
  MSG enter{List(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(window->PreTranslate(enter));
  Pump();
  EXPECT_EQ(window->Controller().Lines(), ExpectedReport(0));
  // The list asks for double-clicks.
  EXPECT_TRUE(::GetWindowLongW(List(), GWL_STYLE) & LBS_NOTIFY);
}

// An elevated program opens the link through the desktop's shell only (the browser runs as the
// user); a program that is not elevated uses the plain ShellExecute; a failure is silent.
TEST(ShellOpen, AnElevatedProgramNeverStartsTheBrowserItself) {
  std::vector<std::wstring> calls;
  const AddressOpener desktop = [&](HWND, const std::wstring& a) {
    calls.push_back(L"desktop " + a);
    return false;
  };
  const AddressOpener plain = [&](HWND, const std::wstring& a) {
    calls.push_back(L"plain " + a);
    return true;
  };
  EXPECT_FALSE(OpenForDesktopUser(nullptr, L"https://example.invalid/", true, desktop, plain));
  EXPECT_TRUE(OpenForDesktopUser(nullptr, L"https://example.invalid/", false, desktop, plain));
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"desktop https://example.invalid/", L"plain https://example.invalid/"}));
}

// The program's own pieces behind the window: Wine presents drive 0 (an elevated Windows shows the
// machine's drives).
TEST(WindowOnTheSystem, ListsAndReportsTheSystemsDriveZero) {
  Win32Storage storage;
  Win32AnsiCodec ansi;
  Win32NumberFormat numbers;
  const Platform platform{storage, ansi, numbers};
  {
    MainWindow window(::GetModuleHandleW(nullptr), platform, [](HWND, const std::wstring&) { return false; });
    ASSERT_TRUE(window.Create());
    window.Controller().Start();
    Pump();
    HWND list = window.Control(kList1Id);
    ASSERT_GE(::SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(ToUtf8(window.DriveLineText(0)).rfind("\\\\.\\PHYSICALDRIVE0 : ", 0), 0u);
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
    ::SendMessageW(window.Control(kCommand1Id), BM_CLICK, 0, 0);
    Pump();
    ASSERT_FALSE(window.Controller().Lines().empty());
    EXPECT_EQ(ToUtf8(window.Controller().Lines()[0]).rfind("Capacity : ", 0), 0u) << ToUtf8(window.Controller().Lines()[0]);
  }
  Pump();
}

// CreateFont's height: the character height in pixels, negative, rounded to the nearest pixel.
TEST(Layout, FontHeightForTheDensity) {
  EXPECT_EQ(FontHeight(ui::kFontCentipoints, 96), -11);
  EXPECT_EQ(FontHeight(ui::kFontCentipoints, 120), -14);
  EXPECT_EQ(FontHeight(ui::kFontCentipoints, 144), -17);
}

}  // namespace
}  // namespace tolvex::win32

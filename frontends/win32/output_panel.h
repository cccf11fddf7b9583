// Picture1: a fixed drawing surface for whole lines of text, in the system's window colours. Its
// window text is its lines, and screen readers find it as a read-only text named Report whose
// value is the lines (the drawing alone would tell them nothing).
#pragma once

#include <functional>
#include <vector>

// The core's headers come first: they bring the project's records, which the SDK would shadow.
#include "platform/text.h"

#include <windows.h>

namespace tolvex::win32 {

class PanelAccessible;

class OutputPanelControl {
 public:
  // Runs with the screen point of a context-menu request ({-1, -1} from the keyboard becomes the
  // panel's corner).
  using MenuRequest = std::function<void(POINT where)>;

  OutputPanelControl() = default;
  ~OutputPanelControl();
  OutputPanelControl(const OutputPanelControl&) = delete;
  OutputPanelControl& operator=(const OutputPanelControl&) = delete;

  // The panel as a child of `parent`, with the given id, in the Tab order where it is created.
  bool Create(HINSTANCE instance, HWND parent, int id, MenuRequest onMenu);
  HWND Handle() const { return hwnd_; }

  // The font the lines are drawn in; not owned. Call Rebuild afterwards.
  void SetFont(HFONT font) { font_ = font; }
  void Clear();
  // `line` is drawn as it is: the controller has written out its control characters.
  void AppendLine(const Text& line);
  // Draws the kept lines again: after a change of size, font or system colours.
  void Rebuild();
  // The lines as they are drawn.
  const std::vector<Text>& Lines() const { return lines_; }
  // The lines as one text, joined by CR LF: the window's text and its accessible value.
  Text JoinedText() const;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void DrawLine(HDC dc, const Text& line, int top) const;
  int LineHeight(HDC dc) const;
  // Tells screen readers that the value changed.
  void AnnounceChange() const;
  void DropAccessible();

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  MenuRequest onMenu_;
  // What is drawn is kept in an off-screen bitmap that WM_PAINT copies to the screen; the lines
  // are kept too, to draw the bitmap again in new colours or at a new density.
  HBITMAP surface_ = nullptr;
  SIZE surfaceSize_{0, 0};
  std::vector<Text> lines_;
  int printTop_ = 0;
  // Made at the first request of a screen reader, disconnected when the window goes.
  PanelAccessible* accessible_ = nullptr;
};

}  // namespace tolvex::win32

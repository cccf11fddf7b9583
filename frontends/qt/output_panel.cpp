#include "frontends/qt/output_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "frontends/window/design.h"

namespace tolvex::qt {

namespace {

// The panel as a screen reader sees it: a read-only, multi-line text of the drawn lines, with the
// text interface that lets a reader move through it by line, word or character.
class PanelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PanelAccessible(OutputPanelWidget* panel) : QAccessibleWidget(panel, QAccessible::EditableText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Panel()->Text();
    if (kind == QAccessible::Name) {
      const QString named = QAccessibleWidget::text(kind);
      return named.isEmpty() ? QString::fromUtf16(ui::kReportPanelName) : named;
    }
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // QAccessibleTextInterface: nothing can be selected, and the caret stays at the start.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = Panel()->Text();
    start = qBound(0, start, int(all.size()));
    end = qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(Panel()->Text().size()); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }
  void scrollToSubstring(int, int) override {}
  // On the screen, as the panel draws it: one line under the other from the contents' corner.
  QRect characterRect(int offset) const override {
    const OutputPanelWidget* panel = Panel();
    int line = 0;
    int column = offset;
    while (line < panel->Lines().size() && column > panel->Lines()[line].size()) {
      column -= int(panel->Lines()[line].size()) + 1;
      ++line;
    }
    if (line >= panel->Lines().size() || column < 0) return {};
    const QString& text = panel->Lines()[line];
    const QFontMetrics metrics = panel->fontMetrics();
    const int left = panel->TextOrigin().x() + metrics.horizontalAdvance(text.left(column));
    const int width = column < text.size() ? metrics.horizontalAdvance(text.at(column)) : 1;
    return QRect(panel->mapToGlobal(QPoint(left, panel->LineTop(line))), QSize(width, panel->LineHeight()));
  }
  int offsetAtPoint(const QPoint& screen) const override {
    const OutputPanelWidget* panel = Panel();
    const QPoint point = panel->mapFromGlobal(screen);
    const int line = (point.y() - panel->TextOrigin().y()) / qMax(1, panel->LineHeight());
    if (point.y() < panel->TextOrigin().y() || line >= panel->Lines().size()) return -1;
    int offset = 0;
    for (int i = 0; i < line; ++i) offset += int(panel->Lines()[i].size()) + 1;
    const QString& text = panel->Lines()[line];
    const QFontMetrics metrics = panel->fontMetrics();
    for (int column = 0; column < text.size(); ++column)
      if (panel->TextOrigin().x() + metrics.horizontalAdvance(text.left(column + 1)) > point.x()) return offset + column;
    return -1;
  }

 private:
  OutputPanelWidget* Panel() const { return static_cast<OutputPanelWidget*>(widget()); }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(OutputPanelWidget::staticMetaObject.className())) return nullptr;
  auto* panel = qobject_cast<OutputPanelWidget*>(object);
  return panel ? new PanelAccessible(panel) : nullptr;
}

}  // namespace

OutputPanelWidget::OutputPanelWidget(QWidget* parent) : QFrame(parent) {
  static const bool accessible = [] {
    QAccessible::installFactory(&PanelAccessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The system's window background and window text, which the style maps to Base and Text; read
  // at every paint, so a change of colour scheme shows at once.
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

void OutputPanelWidget::Clear() {
  const QString removed = Text();
  lines_.clear();
  update();
  if (QAccessible::isActive() && !removed.isEmpty()) {
    QAccessibleTextRemoveEvent event(this, 0, removed);
    QAccessible::updateAccessibility(&event);
  }
}

void OutputPanelWidget::AppendLine(const QString& line) {
  const int end = int(Text().size());
  const QString inserted = lines_.isEmpty() ? line : u'\n' + line;
  lines_.append(line);
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextInsertEvent event(this, end, inserted);
    QAccessible::updateAccessibility(&event);
  }
}

int OutputPanelWidget::LineHeight() const { return fontMetrics().lineSpacing(); }

int OutputPanelWidget::LineTop(int index) const { return contentsRect().top() + index * LineHeight(); }

void OutputPanelWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the sunken frame; the background is filled by the widget
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  painter.setPen(palette().color(foregroundRole()));
  painter.setFont(font());
  const QFontMetrics metrics = fontMetrics();
  // Drawing at a point never wraps; what runs past the right or bottom edge is clipped.
  for (int i = 0; i < lines_.size(); ++i) {
    const int top = LineTop(i);
    if (top > area.bottom()) break;
    if (top + LineHeight() < event->rect().top() || top > event->rect().bottom()) continue;
    painter.drawText(QPoint(area.left(), top + metrics.ascent()), lines_[i]);
  }
  if (hasFocus()) {
    // The frame turns the highlight colour; a style's filled focus mark would tint the panel.
    painter.setClipping(false);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace tolvex::qt

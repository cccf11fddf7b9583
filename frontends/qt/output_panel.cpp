#include "frontends/qt/output_panel.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace tolvex::qt {

OutputPanelWidget::OutputPanelWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The system's window background and window text, which the style maps to Base and Text; read
  // at every paint, so a change of colour scheme shows at once.
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

void OutputPanelWidget::Clear() {
  lines_.clear();
  update();
}

void OutputPanelWidget::AppendLine(const QString& line) {
  lines_.append(line);
  update();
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

// Picture1: a fixed drawing surface for whole lines of text, in the user's colours. It keeps what
// it drew and draws it again at every paint. Screen readers read its lines through its accessible
// interface, a read-only text (the drawing alone would tell them nothing).
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

namespace tolvex::qt {

class OutputPanelWidget final : public QFrame {
  Q_OBJECT

 public:
  explicit OutputPanelWidget(QWidget* parent = nullptr);

  void Clear();
  // `line` is drawn as it is: the controller has written out its control characters.
  void AppendLine(const QString& line);

  // The lines as they are drawn.
  const QStringList& Lines() const { return lines_; }
  // The lines as one text, joined by line feeds: what screen readers are given.
  QString Text() const { return lines_.join(u'\n'); }

  // The top of line `index` inside the widget, for tests that look at the pixels.
  int LineTop(int index) const;
  int LineHeight() const;
  // Where the text starts on the widget: the contents' top left corner.
  QPoint TextOrigin() const { return contentsRect().topLeft(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
};

}  // namespace tolvex::qt

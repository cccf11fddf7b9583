// Picture1: a fixed drawing surface for whole lines of text, in the user's colours.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

namespace tolvex::qt {

class OutputPanelWidget final : public QFrame {
 public:
  explicit OutputPanelWidget(QWidget* parent = nullptr);

  void Clear();
  void AppendLine(const QString& line);

  // The lines as they were appended.
  const QStringList& Lines() const { return lines_; }

  // A line as it is drawn: each control character (U+0000 to U+001F and U+007F) becomes its
  // Unicode control picture (U+2400 to U+241F, U+2421), so a zero byte from a drive stays visible
  // as "␀" and a stray line break cannot split the line.
  static QString DisplayText(const QString& line);

  // The drawn lines for the clipboard, each followed by a line feed; empty when there are none.
  QString CopyText() const;

  // The top of line `index` inside the widget, for tests that look at the pixels.
  int LineTop(int index) const;
  int LineHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
};

}  // namespace tolvex::qt

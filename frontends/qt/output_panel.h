// Picture1: a fixed drawing surface for whole lines of text, in the user's colours. It keeps what
// it drew and draws it again at every paint.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

namespace tolvex::qt {

class OutputPanelWidget final : public QFrame {
 public:
  explicit OutputPanelWidget(QWidget* parent = nullptr);

  void Clear();
  // `line` is drawn as it is: the controller has written out its control characters.
  void AppendLine(const QString& line);

  // The lines as they are drawn.
  const QStringList& Lines() const { return lines_; }

  // The top of line `index` inside the widget, for tests that look at the pixels.
  int LineTop(int index) const;
  int LineHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
};

}  // namespace tolvex::qt

// Label1: a label that acts as a web link. It looks like one only by its colour and underline; the
// pointer over it stays the ordinary one.
#pragma once

#include <QLabel>
#include <functional>

namespace tolvex::qt {

class LinkLabel final : public QLabel {
 public:
  explicit LinkLabel(QWidget* parent = nullptr);

  // Runs on a click, or on Space or Enter while the label has the keyboard focus.
  void SetOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Activate();

  std::function<void()> onActivate_;
  bool pressed_ = false;
};

}  // namespace tolvex::qt

#pragma once

// Shows a child view turned to match the device orientation on a phone. The desktop is
// never a phone, so the child is shown as it is (the phone's rotation is not built).

#include <QWidget>

namespace korvane {

class RotatableWidget final : public QWidget {
    Q_OBJECT
  public:
    explicit RotatableWidget(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return _child; }
    // The angle the child is turned by: always 0 here.
    [[nodiscard]] double angle() const { return 0; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _child;
};

}  // namespace korvane

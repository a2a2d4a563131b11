#pragma once

// The registration pages' pictures, drawn by the app itself: the companion app's icon, the
// phone beside the tuner (setup), and the code being carried over (code entry).

#include <QWidget>

namespace korvane::points {

class TallymoPicture final : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { icon, setup, code };
    explicit TallymoPicture(Kind kind, QWidget* parent = nullptr);
    [[nodiscard]] Kind kind() const { return _kind; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Kind _kind;
};

}  // namespace korvane::points

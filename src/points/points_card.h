#pragma once

// The balance card of the missions page: "Tarvikoポイント", the held points large ("-" while
// unknown) and the cap, on a vertical yellow gradient.

#include <QWidget>

#include <optional>

class QLabel;

namespace korvane::points {

class PointsCard final : public QWidget {
    Q_OBJECT
  public:
    PointsCard(std::optional<qint64> heldPoints, int cap, double r, QWidget* parent = nullptr);
    void setHeldPoints(std::optional<qint64> heldPoints);
    [[nodiscard]] QString balanceText() const;
    [[nodiscard]] QString capText() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QLabel* _balance = nullptr;
    QLabel* _cap = nullptr;
};

}  // namespace korvane::points

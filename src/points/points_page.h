#pragma once

// The frame every points page shares. `header`: a black page whose bar holds the back button
// and the title on the desktop, and on the TV a title column "ポイ活" at the left of a body
// 1192 wide (times the TV scale) on the background gradient. `column`: the registration
// pages' centred black column between two side areas, the back button above it on the
// desktop.

#include "points/points_providers.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvane::ui {
class CommonBackButton;
}

namespace korvane::points {

class PointsPage : public QWidget {
    Q_OBJECT
  public:
    enum class Frame { header, column };
    struct Options {
        Frame frame = Frame::header;
        QString title = kPointsTitle;  // the desktop bar's title (header frame)
        double columnWidth = 810;      // the column frame's width before the TV scale
        bool backButton = true;        // desktop only
    };

    PointsPage(PointsEnvPtr env, Options options, QWidget* parent = nullptr);

    // The body's column, filled by the page.
    [[nodiscard]] QVBoxLayout* content() const { return _content; }
    [[nodiscard]] QWidget* body() const { return _body; }
    [[nodiscard]] ui::CommonBackButton* backButton() const { return _back; }
    // The TV scale (1 on the desktop).
    [[nodiscard]] double r() const { return _r; }
    [[nodiscard]] static bool tv();

    // A plain-text label (never rich text: the backend's words are shown as they are).
    [[nodiscard]] QLabel* label(const QString& text, double px, int weight, QColor color,
                                Qt::Alignment align = Qt::AlignCenter, bool wrap = true);

    // Back keys and back gestures do nothing on this page.
    void setBackInert();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

    PointsEnvPtr _env;
    Options _options;

  private:
    double _r = 1.0;
    QWidget* _body = nullptr;
    QVBoxLayout* _content = nullptr;
    ui::CommonBackButton* _back = nullptr;
    bool _backInert = false;
};

}  // namespace korvane::points

#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvane::home {

// The like state of one programme as a card shows it.
struct LikeState {
    bool isFetched = false;
    bool liked = false;
    qint64 likes = 0;
    friend bool operator==(const LikeState&, const LikeState&) = default;
};

// The "Good" badge under a programme: the liked or not-liked icon, a 4-pixel gap and the
// count ("-" until the likes are known, when the icon is always the not-liked one).
class LikeCountWidget final : public QWidget {
    Q_OBJECT
  public:
    struct Style {
        QString selectedIconPath = QStringLiteral("assets/icons/icon_good_selected_16px.svg");
        QString unselectedIconPath = QStringLiteral("assets/icons/icon_good_unselected_16px.svg");
        QColor likedColor;
        QColor normalColor;
        double fontSize = 12;
        std::optional<double> countTextOpacity;
    };
    explicit LikeCountWidget(Style style, QWidget* parent = nullptr);

    void setState(const LikeState& state);
    [[nodiscard]] const LikeState& state() const { return _state; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString iconPath() const;
    [[nodiscard]] QSize sizeHint() const override;
    // Draws the badge at `origin` (cards that paint themselves use it directly); returns its
    // width.
    static int paint(QPainter& p, QPointF origin, const Style& style, const LikeState& state,
                     const QFont& base);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Style _style;
    LikeState _state;
};

}  // namespace korvane::home

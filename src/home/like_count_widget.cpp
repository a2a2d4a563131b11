#include "home/like_count_widget.h"

#include "ui/icons.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane::home {

LikeCountWidget::LikeCountWidget(Style style, QWidget* parent)
    : QWidget(parent), _style(std::move(style)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LikeCountWidget::setState(const LikeState& state) {
    if (state == _state) return;
    _state = state;
    updateGeometry();
    update();
}

QString LikeCountWidget::countText() const {
    return _state.isFetched ? QString::number(_state.likes) : QStringLiteral("-");
}

QString LikeCountWidget::iconPath() const {
    return _state.isFetched && _state.liked ? _style.selectedIconPath : _style.unselectedIconPath;
}

QSize LikeCountWidget::sizeHint() const {
    QFont f = font();
    f.setPixelSize(static_cast<int>(_style.fontSize));
    return {16 + 4 + QFontMetrics(f).horizontalAdvance(countText()), 16};
}

int LikeCountWidget::paint(QPainter& p, QPointF origin, const Style& style, const LikeState& state,
                           const QFont& base) {
    const QString icon =
        state.isFetched && state.liked ? style.selectedIconPath : style.unselectedIconPath;
    const QPixmap pm = ui::svgPixmap(ui::assetFile(icon), QSize(16, 16));
    if (!pm.isNull()) p.drawPixmap(QPointF(origin.x(), origin.y()), pm);
    QFont f = base;
    f.setPixelSize(static_cast<int>(style.fontSize));
    f.setWeight(QFont::Medium);
    p.save();
    p.setFont(f);
    p.setOpacity(p.opacity() * style.countTextOpacity.value_or(1.0));
    p.setPen(state.liked ? style.likedColor : style.normalColor);
    const QString text = state.isFetched ? QString::number(state.likes) : QStringLiteral("-");
    const int w = QFontMetrics(f).horizontalAdvance(text);
    p.drawText(QRectF(origin.x() + 20, origin.y(), w + 2, 16), Qt::AlignLeft | Qt::AlignVCenter,
               text);
    p.restore();
    return 20 + w;
}

void LikeCountWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QPointF(0, (height() - 16) / 2.0), _style, _state, font());
}

}  // namespace korvane::home

/*
 * Draws a fixed table of gesture groups into rectangles computed from the widget's current size,
 * so a resize needs no stored layout. The painter and the rectangle methods share the same
 * geometry, and groups and rectangles are matched by index. The widget does not hide itself: a
 * released tap runs the callback given at construction, and the owner decides what follows.
 */
#include "player/player_help_overlay.h"

#include "app/my_app.h"
#include "app/themes.h"
#include "ui/icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvane {

namespace {
constexpr int kTop = 56;      // below the title
constexpr int kGroupH = 150;  // one group's box
constexpr int kSide = 24;
constexpr int kGap = 16;
}  // namespace

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid. A fourth group would also need a rectangle in groupRects, or it would not be painted.
const QList<HelpGestureGroup>& helpGestureGroups() {
    static const QList<HelpGestureGroup> groups = {
        {QStringLiteral("assets/icons/illust_under_swipe.svg"),
         {{QStringLiteral("下方向にスワイプ"), QStringLiteral("ホーム画面に戻る")}}},
        {QStringLiteral("assets/icons/illust_d-tap.svg"),
         {{QStringLiteral("右側をダブルタップ"), QStringLiteral("15秒進む")},
          {QStringLiteral("左側をダブルタップ"), QStringLiteral("15秒戻る")}}},
        {QStringLiteral("assets/icons/illust_lr_swipe.svg"),
         {{QStringLiteral("右方向にスワイプ"), QStringLiteral("番組切換")},
          {QStringLiteral("左方向にスワイプ"), QStringLiteral("番組切換")}}},
    };
    return groups;
}

PlayerHelpOverlay::PlayerHelpOverlay(std::function<void()> onClose, bool desktop, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)), _desktop(desktop) {
    setObjectName(QStringLiteral("helpOverlay"));
}

void PlayerHelpOverlay::setWindowFullScreen(bool full) {
    _full = full;
    update();
}

player_layout::HelpLayout PlayerHelpOverlay::layoutMode() const {
    // The mode is worked out on each call from the present size, so it is never stale after a
    // resize.
    return player_layout::helpLayout(width(), _desktop, player_layout::isPortrait(size()));
}

QList<QRect> PlayerHelpOverlay::groupRects() const {
    const int inner = width() - 2 * kSide;
    QList<QRect> out;
    switch (layoutMode()) {
        // Boxes start every 166 px: tops at 56, 222 and 388.
        case player_layout::HelpLayout::column:
            for (int i = 0; i < 3; ++i)
                out << QRect(kSide, kTop + i * (kGroupH + kGap), inner, kGroupH);
            break;
        case player_layout::HelpLayout::oneRow: {
            // A width of 900 leaves 852 inside the sides, so each box is (852 - 32) / 3 = 273
            // wide, with left edges at 24, 313 and 602. The integer division leaves the odd pixel
            // at the right.
            const int w = (inner - 2 * kGap) / 3;
            for (int i = 0; i < 3; ++i) out << QRect(kSide + i * (w + kGap), kTop, w, kGroupH);
            break;
        }
        case player_layout::HelpLayout::twoRows: {
            // A width of 600 gives boxes of 268, the second starting at 308. The third stands
            // alone under the first.
            const int w = (inner - kGap) / 2;
            out << QRect(kSide, kTop, w, kGroupH) << QRect(kSide + w + kGap, kTop, w, kGroupH)
                << QRect(kSide, kTop + kGroupH + kGap, w, kGroupH);
            break;
        }
    }
    return out;
}

QRect PlayerHelpOverlay::closeButtonRect() const {
    // In a window 1000 wide the button starts at x = 958, or at 880 for a desktop window in full
    // screen.
    const int right = _desktop && _full ? 90 : 12;
    return {width() - right - 30, 10, 30, 30};
}

void PlayerHelpOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 204));
    const ThemeData& theme = currentTheme(this);
    const QColor white = MyAppTheme::colorBTWhite(theme);
    QFont title = font();
    title.setPixelSize(16);
    p.setFont(title);
    p.setPen(white);
    p.drawText(QRect(0, 14, width(), 24), Qt::AlignCenter, QStringLiteral("視聴中の操作"));
    // The close button: a ring with a cross.
    const QRectF close = QRectF(closeButtonRect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(white, 2));
    p.drawEllipse(close);
    p.drawLine(close.center() + QPointF(-5, -5), close.center() + QPointF(5, 5));
    p.drawLine(close.center() + QPointF(5, -5), close.center() + QPointF(-5, 5));

    const auto& groups = helpGestureGroups();
    const QList<QRect> rects = groupRects();
    QFont gesture = font(), action = font();
    gesture.setPixelSize(14);
    action.setPixelSize(16);
    // Bounded by both lists, so a mismatch in their lengths leaves out a group instead of reading
    // past an end.
    for (int i = 0; i < groups.size() && i < rects.size(); ++i) {
        const QRect r = rects[i];
        p.drawPixmap(
            QRect(r.left(), r.top(), 50, 50),
            ui::svgPixmap(ui::assetFile(groups[i].illustration), {50, 50}, devicePixelRatioF()));
        int y = r.top();
        for (const auto& [g, a] : groups[i].rows) {
            p.setFont(gesture);
            p.setPen(QColor(255, 255, 255, 160));
            p.drawText(QRect(r.left() + 66, y, r.width() - 66, 20),
                       Qt::AlignLeft | Qt::AlignVCenter, g);
            p.setFont(action);
            p.setPen(white);
            p.drawText(QRect(r.left() + 66, y + 20, r.width() - 66, 24),
                       Qt::AlignLeft | Qt::AlignVCenter, a);
            // A row is 20 px of gesture, 24 px of action and a 12 px gap. Two rows end 100 px
            // below the top of the box, inside its 150.
            y += 56;
        }
    }
}

// QWidget ignores a press by default, which would pass it to the parent and with it the release.
// Accepting it keeps the whole tap here, away from the player underneath.
void PlayerHelpOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }

void PlayerHelpOverlay::mouseReleaseEvent(QMouseEvent* e) {
    // It takes every tap: one anywhere closes it.
    e->accept();
    // An empty callback is allowed; calling an empty std::function would throw.
    if (_onClose) _onClose();
}

}  // namespace korvane

/*
 * Paints a button made of a small heading, one or two lines below it, an optional badge and a
 * chevron. Whether the state is tunerless picks the content: a two-line invitation, or the tuner's
 * name with a status beside it. The setters store the state and ask for a repaint, plus a new
 * geometry when the height changes. sizeHint() and paintEvent() add up the same paddings, gaps and
 * font heights separately, so a change to one has to be made in the other.
 */
#include "settings/overall_setting_tuner_button.h"

#include "app/themes.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane::settings {

namespace {

const QColor kBorder = ui::argb(0xFF585A60);
const QColor kGrey = ui::argb(0xFFA2A4AA);
const QColor kHover = ui::argb(0xFF202122);
const QColor kWhite = ui::argb(0xFFFFFFFF);
const QColor kBlack = ui::argb(0xFF000000);

bool isTunerless(KrConnectionState s) { return s == KrConnectionState::tunerless; }

}  // namespace

OverallSettingTunerButton::OverallSettingTunerButton(QWidget* parent)
    : ui::InteractiveButton(
          ui::InteractiveButtonOptions{Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent) {
    setObjectName(QStringLiteral("tunerButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(heading());
}

// An empty text makes paintEvent() leave out the separator bar along with the status. The return
// after the switch covers a value that is none of the enumerators.
QString OverallSettingTunerButton::statusText(KrConnectionState state) {
    switch (state) {
        case KrConnectionState::offline:
            return QStringLiteral("ネットワーク接続がありません");
        case KrConnectionState::standby:
        case KrConnectionState::tunerless:
            return {};
        case KrConnectionState::searching:
        case KrConnectionState::tryOutSide:
            return QStringLiteral("チューナーを検索しています");
        case KrConnectionState::connectLan:
            return QStringLiteral("宅内で接続しています");
        case KrConnectionState::connectOutside:
        case KrConnectionState::connectOutsideOnLan:
            return QStringLiteral("宅外から接続しています");
        case KrConnectionState::connectErrorLan:
        case KrConnectionState::connectErrorOutside:
            return QStringLiteral("接続されていません");
    }
    return {};
}

QString OverallSettingTunerButton::heading() const {
    return isTunerless(_state) ? QStringLiteral("チューナーに接続されていません")
                               : QStringLiteral("ご利用のチューナー");
}

// The line break separates the two lines that paintEvent() draws one by one and sizeHint()
// reserves room for; a third line would need more height there.
QString OverallSettingTunerButton::pitch() const {
    return isTunerless(_state)
               ? QStringLiteral("テレビとポイ活を楽しもう\nチューナーとつなぐとはじめられます")
               : QString();
}

void OverallSettingTunerButton::setConnectionState(KrConnectionState state) {
    if (_state == state) return;
    // Height depends on the state only through tunerless or not, so going from searching to
    // connected repaints without a new layout of the parent.
    const bool relayout = isTunerless(_state) != isTunerless(state);
    _state = state;
    setAccessibleName(heading());
    if (relayout) updateGeometry();
    update();
}

void OverallSettingTunerButton::setFirmwareBadge(bool shown) {
    if (_badge == shown) return;
    _badge = shown;
    updateGeometry();
    update();
}

double OverallSettingTunerButton::_ratio() const { return ui::sizeRatio(this); }

// The ratio applies to the TV size alone. With a ratio of 1.5, _font(12, 20, 400) gives 12 px on
// the desktop and 30 px on TV.
QFont OverallSettingTunerButton::_font(double desktopPx, double tvPx, int weight) const {
    const double px = ui::isTv() ? tvPx * _ratio() : desktopPx;
    return ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, px, weight);
}

QSize OverallSettingTunerButton::sizeHint() const {
    const double r = ui::isTv() ? _ratio() : 1.0;
    const int pad = qRound((ui::isTv() ? 28 : 16) * r);
    const int heading = QFontMetrics(_font(12, 20, 400)).height();
    const QFontMetrics line(_font(16, 28, 700));
    int h = pad + heading + qRound(6 * r);
    h += isTunerless(_state) ? 2 * line.height() : line.height();
    // The pill is drawn 8 units taller than its text, so of the last 12 units 4 remain free above
    // the bottom padding.
    if (_badge) h += qRound(12 * r) + QFontMetrics(_font(12, 20, 700)).height() + qRound(12 * r);
    h += pad;
    return {qRound(400 * r), h};
}

void OverallSettingTunerButton::interactionChanged(InteractionChange change) {
    // Focus and hover both change the colours, so any interaction change repaints.
    update();
    // On the TV edition the focused button stands near the top of the list.
    if (change == InteractionChange::focus && isFocused() && ui::isTv())
        ui::scrollIntoView(this, 0.2, std::chrono::milliseconds(75));
}

void OverallSettingTunerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool tv = ui::isTv();
    const double r = tv ? _ratio() : 1.0;
    const ThemeData& theme = ui::themeOf(this);
    const bool focused = isFocused();
    // Moved in by half a pixel so that the 1 px outline runs through pixel centres and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 8 * r;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // Focus takes precedence over hover; with neither, no fill is painted and the background shows
    // through.
    if (focused) {
        p.fillPath(shape, MyAppTheme::cmnColorAtvButtonAFocusedFill());
    } else if (isHovered()) {
        p.fillPath(shape, kHover);
    }
    p.setPen(QPen(kBorder, 1));
    p.drawPath(shape);

    const int pad = qRound((tv ? 28 : 16) * r);
    const int side = qRound((tv ? 32 : 20) * r);
    const double chevronW = (tv ? 12 : 8) * r;
    // Text ends 16 units before the chevron. On a desktop button 400 px wide that is 400 - 20 - 8
    // - 16 = 356, which leaves 336 px from the left margin at 20.
    const int textRight = width() - side - qRound(chevronW) - qRound(16 * r);
    // Invalid while unfocused; the uses below pick it only when focused.
    const QColor dark = focused ? kBlack : QColor();
    const QFont headingFont = _font(12, 20, 400);
    const QFont lineFont = _font(16, 28, 700);
    int y = pad;
    const int textW = std::max(0, textRight - side);

    // Draws one line, shortened with an ellipsis if it is too wide, and returns its height so the
    // caller can move y down.
    auto drawText = [&](const QString& text, const QFont& font, const QColor& color, int top) {
        p.setFont(font);
        p.setPen(color);
        const QFontMetrics m(font);
        p.drawText(QRect(side, top, textW, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m.elidedText(text, Qt::ElideRight, textW));
        return m.height();
    };

    y += drawText(heading(), headingFont, focused ? dark : kGrey, y);
    y += qRound(6 * r);
    if (isTunerless(_state)) {
        const QColor primary = focused ? dark : theme.colorScheme.primary;
        for (const QString& line : pitch().split(QLatin1Char('\n')))
            y += drawText(line, lineFont, primary, y);
    } else {
        // "Tarviko | <status>"
        const QFontMetrics m(lineFont);
        p.setFont(lineFont);
        p.setPen(focused ? dark : kWhite);
        const int nameW = m.horizontalAdvance(kTunerName);
        p.drawText(QRect(side, y, nameW, m.height()), Qt::AlignLeft | Qt::AlignVCenter, kTunerName);
        const QString status = statusText();
        if (!status.isEmpty()) {
            // The gap stands on both sides of the bar's left edge: on the desktop a name 60 px
            // wide puts the bar at 92 and the status at 104.
            const int gap = qRound(12 * r);
            const int barX = side + nameW + gap;
            const int barH = qRound(m.height() * 0.6);
            // The bar is 60% of the line's height and centred on it: in a 20 px line it is 12 high
            // and starts 4 down. Its width is kept to at least 1 px so a small ratio can't make it
            // vanish.
            p.fillRect(QRect(barX, y + (m.height() - barH) / 2, std::max(1, qRound(1.5 * r)), barH),
                       focused ? dark : kGrey);
            const int statusX = barX + gap;
            const QFont statusFont = _font(14, 24, 400);
            const QFontMetrics sm(statusFont);
            p.setFont(statusFont);
            p.setPen(focused ? dark : kGrey);
            // In a narrow button the name may leave no room, so the width stops at 0 instead of
            // going negative.
            const int sw = std::max(0, textRight - statusX);
            p.drawText(QRect(statusX, y, sw, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(status, Qt::ElideRight, sw));
        }
        y += m.height();
    }
    if (_badge) {
        y += qRound(12 * r);
        const QFont badgeFont = _font(12, 20, 700);
        const QFontMetrics bm(badgeFont);
        const QRect badge(side, y, textRight - side, bm.height() + qRound(8 * r));
        QPainterPath pill;
        // A radius of half the height makes the ends full semicircles.
        pill.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
        p.fillPath(pill, theme.colorScheme.primary);
        p.setFont(badgeFont);
        p.setPen(theme.colorScheme.onPrimary);
        p.drawText(badge, Qt::AlignCenter, kBadgeText);
    }

    // The chevron at the right, in the theme's surface colour while focused.
    const double ch = (tv ? 22 : 14) * r;
    // Centred on the whole button, not on a text line, so it moves down as the badge adds height.
    // At 400 px wide on the desktop it spans x 372 to 380.
    const QRectF cb(width() - side - chevronW, height() / 2.0 - ch / 2, chevronW, ch);
    QPainterPath chevron;
    chevron.moveTo(cb.left(), cb.top());
    chevron.lineTo(cb.right(), cb.center().y());
    chevron.lineTo(cb.left(), cb.bottom());
    p.setPen(QPen(focused ? theme.colorScheme.surface : kGrey, std::max(1.5, 2 * r), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

}  // namespace korvane::settings

/*
 * Paints one notice row on top of the shared setting row. rowItems puts the chevron at the right
 * edge and passes the remaining width to buttonLabel, which stacks the date over the title. The
 * unread flag is the one piece of row state that changes after construction: it decides the mark
 * and its key, and a change asks for a repaint. TV sizes are multiplied by the ratio, while most
 * desktop sizes are fixed.
 */
#include "points/notification_list_button.h"

#include "app/themes.h"
#include "ui/icons.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane::points {

namespace {

const QColor kGrey(0xA2, 0xA4, 0xAA);
const QColor kTitle(0xEC, 0xED, 0xEE);

// Renders the SVG again only when the side changes; the starting side of -1 matches no real size,
// so the first call renders. Rows at one scale share this single pixmap. The returned reference
// follows the cache, so use it before asking for another side.
const QPixmap& newMark(int side) {
    static QPixmap cached;
    static int cachedSide = -1;
    if (cachedSide != side) {
        cached = ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/status_icons_new_s.svg")),
                               QSize(side, side));
        cachedSide = side;
    }
    return cached;
}

}  // namespace

NotificationListButton::NotificationListButton(const QString& title, const QString& dateText,
                                               bool unread, ui::SettingNextView next,
                                               ui::SettingRowOptions options, QWidget* parent)
    : ui::SettingNextViewButton(title, std::move(next), std::move(options), parent),
      _dateText(dateText),
      _unread(unread) {
    refreshPressable();
}

void NotificationListButton::setUnread(bool unread) {
    // The list view sets this flag on each built row at every state change, so an equal value must
    // not cost a repaint.
    if (_unread == unread) return;
    _unread = unread;
    update();
}

QString NotificationListButton::unreadIconKey() const {
    return _unread ? QStringLiteral("notificationRowUnreadIcon_") + label() : QString();
}

int NotificationListButton::rowHeight(double ratio) {
    return ui::isTv() ? qRound(128 * ratio) : 64;
}

std::optional<int> NotificationListButton::heightOverride() const {
    if (!ui::isTv()) return std::nullopt;
    return rowHeight(ratio());
}

void NotificationListButton::rowItems(QPainter& painter, const QRect& content, bool focused) const {
    const double r = ratio();
    const int box = qRound(64 * r);
    // QRect::right() is the last pixel inside, hence the + 1. With content from 0, 300 wide, and a
    // box of 64, the box starts at 299 + 1 - 64 = 236 and ends flush at 299.
    const QRect chevronBox(content.right() + 1 - box, content.center().y() - box / 2, box, box);
    const double glyph = ui::isTv() ? 64 * r : 32;
    const QRectF glyphBox(chevronBox.center().x() - glyph / 2 + 0.5,
                          chevronBox.center().y() - glyph / 2 + 0.5, glyph, glyph);
    const QColor chevron = focused ? MyAppTheme::colorBTWhite(ui::themeOf(this)) : kGrey;
    ui::paintGlyph(painter, ui::Glyph::chevronRight, glyphBox, chevron);
    buttonLabel(painter,
                QRect(content.left(), content.top(),
                      std::max(0, chevronBox.left() - content.left()), content.height()),
                focused);
}

void NotificationListButton::buttonLabel(QPainter& painter, const QRect& area, bool focused) const {
    const bool tv = ui::isTv();
    const double r = ratio();
    const TextStyle& base = ui::themeOf(this).textTheme.bodyMedium;
    const QFont dateFont = ui::styleFont(base, tv ? 20 * r : 12, 500);
    const QFont titleFont = ui::styleFont(base, tv ? 28 * r : 14, 600);
    const int markW = tv ? qRound(14 * r) : 10;
    const int markH = tv ? qRound(12 * r) : 10;
    const int dateH = std::max(markH, QFontMetrics(dateFont).height());
    const int gap = qRound(8 * r);
    const int titleH = QFontMetrics(titleFont).height();
    // Centres date, gap and title as one block: in an area 64 high, lines of 15 and 17 with a gap
    // of 8 make 40, so the block starts 12 below the top.
    const int top = area.top() + (area.height() - (dateH + gap + titleH)) / 2;

    if (_unread) {
        const int side = tv ? qRound(12 * r) : 10;
        const QPixmap& mark = newMark(side);
        // The mark hangs out to the left of the area, while the text is indented by markW whether
        // or not the notice is unread, so the text does not shift when the mark goes.
        const int x = area.left() - qRound(8 * r);
        painter.drawPixmap(x, top + (dateH - side) / 2, mark);
    }
    paintLine(painter, QRect(area.left() + markW, top, area.width() - markW, dateH), _dateText,
              dateFont, kGrey);
    // On the TV the title keeps its colour under focus; there only the chevron changes.
    const QColor titleColor = focused && !tv ? MyAppTheme::colorBTWhite(ui::themeOf(this)) : kTitle;
    paintLine(painter, QRect(area.left() + markW, top + dateH + gap, area.width() - markW, titleH),
              label(), titleFont, titleColor);
}

}  // namespace korvane::points

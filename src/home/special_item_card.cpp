/*
 * Paints one programme as three lines of text, with a light shade that fades in under the mouse on
 * the desktop edition. The optional _epgInfo decides most of what differs between cards: with it
 * the time and the subtitle come from the guide entry, and without it the subtitle is empty and
 * the card does not open. Clicks and the pointer shape both go by opensOnClick, so they agree. The
 * texts are worked out anew at each paint.
 */
#include "home/special_item_card.h"

#include "app/themes.h"
#include "core/resource_converter.h"
#include "store/recordings/content_format.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace korvane::home {

// _epgInfo is read from _program because the parameter has been moved from by then. This relies on
// _program being declared before _epgInfo in the class.
SpecialItemCard::SpecialItemCard(store::SpecialProgram program, bool tunerless,
                                 std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent),
      _program(std::move(program)),
      _epgInfo(_program.epgInfo),
      _tunerless(tunerless),
      _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("SpecialItemCard"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    if (opensOnClick()) setCursor(Qt::PointingHandCursor);
    _shade.setDuration(150);
    _shade.setStartValue(0.0);
    _shade.setEndValue(1.0);
    connect(&_shade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool SpecialItemCard::opensOnClick() const { return _epgInfo.has_value() && !_tunerless; }

QString SpecialItemCard::titleText() const { return _program.name; }

QString SpecialItemCard::timeText() const {
    if (!_epgInfo) {
        // A start time already in local time is used as it stands; one with another time spec is
        // converted first.
        return store::shortFormatProgramRange(
            _program.startTime.timeSpec() == Qt::LocalTime
                ? _program.startTime
                : KorvaneConverter::toJapanWallClock(_program.startTime));
    }
    const auto& base = _epgInfo->epgBase;
    // A matched programme that lacks either end of its range gives an empty text; the list's own
    // start does not step in.
    if (!base || !base->scheduledStartTime || !base->scheduledEndTime) return {};
    return store::formatProgramRange(KorvaneConverter::toJapanWallClock(*base->scheduledStartTime),
                                     KorvaneConverter::toJapanWallClock(*base->scheduledEndTime),
                                     true, true);
}

QString SpecialItemCard::subtitleText() const {
    return _epgInfo ? _epgInfo->title.value_or(QString()) : QString();
}

void SpecialItemCard::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (!ui::isDesktop()) return;
    _hovered = true;
    _shade.setDirection(QAbstractAnimation::Forward);
    _shade.start();
}

void SpecialItemCard::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // _hovered is set on the desktop edition only, so elsewhere this ends here and no fade runs.
    if (!_hovered) return;
    _hovered = false;
    _shade.setDirection(QAbstractAnimation::Backward);
    _shade.start();
}

void SpecialItemCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        opensOnClick() && _onOpen) {
        _onOpen();
        return;
    }
    // The base class ignores the release, which lets the parent handle a click that the card has
    // no use for.
    QWidget::mouseReleaseEvent(e);
}

void SpecialItemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The fade-out runs with _hovered already false, so the running state has to count too, or the
    // shade would vanish at once.
    const double shade = _hovered || _shade.state() == QAbstractAnimation::Running
                             ? _shade.currentValue().toDouble()
                             : 0.0;
    if (shade > 0) {
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor::fromRgba(0x26FFFFFF));
        g.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
        p.setOpacity(shade);
        p.fillRect(rect(), g);
        // Opacity applies to all later drawing, so without this reset the text would fade along
        // with the shade.
        p.setOpacity(1);
    }
    const QColor white = MyAppTheme::colorBTWhite(ui::themeOf(this));
    const int left = 16;
    const int w = std::max(0, width() - left - 8);
    QFont title = font();
    title.setPixelSize(34);
    title.setWeight(QFont::Normal);
    const QFontMetrics tm(title);
    // 34 * 1.2 rounds to 41, which puts the time line at y = 65.
    const int titleH = qRound(34 * 1.2);
    p.setFont(title);
    p.setPen(white);
    p.drawText(QRect(left, 0, w, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(titleText(), Qt::ElideRight, w));
    QFont time = font();
    time.setPixelSize(16);
    time.setWeight(QFont::Medium);
    const int timeY = titleH + 24;
    const int timeH = QFontMetrics(time).height();
    p.setFont(time);
    p.drawText(QRect(left, timeY, w, timeH), Qt::AlignLeft | Qt::AlignVCenter, timeText());
    QFont sub = font();
    sub.setPixelSize(12);
    sub.setWeight(QFont::Medium);
    const QFontMetrics sm(sub);
    p.setFont(sub);
    // Multiplies with the pen's own alpha of 178 out of 255, so the subtitle ends up at about 35%.
    p.setOpacity(0.5);
    p.setPen(QColor::fromRgba(0xB2FFFFFF));
    p.drawText(QRect(left, timeY + timeH + 2, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(subtitleText(), Qt::ElideRight, w));
}

}  // namespace korvane::home

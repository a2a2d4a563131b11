/*
 * Builds a mission card as a button whose contents are fixed at construction. The constructor
 * first reads today's remaining count and the tuner state, then lays out the badge, title and
 * count from them, and adds the tuner note or the "Nice Clear" cover where they apply. The child
 * widgets let the mouse through, so the whole card acts as one button and passes clicks and focus
 * changes to the callbacks in Params. The frame and background are painted by hand from the hover
 * and focus state. Neither the count nor the tuner state is followed later, so showing a change
 * takes a new card.
 */
#include "points/mission_item.h"

#include "core/logger.h"
#include "tuner/tuner_providers.h"
#include "ui/ui_env.h"
#include "vendor/daily_operation_limiter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>

namespace korvane::points {

namespace {
// Makes a label for use inside the card. PlainText keeps markup in a title from being interpreted,
// and mouse transparency lets a click on the text reach the button.
QLabel* makeText(QWidget* parent, const QString& t, double px, int weight, QColor color,
                 bool wrap = true) {
    auto* l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    QFont f = l->font();
    // The size is cut to whole pixels and kept at 1 or more, because Qt does not accept a pixel
    // size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(px)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    QPalette p = l->palette();
    // A label picks its text role to match the background role it inherits, and inside a button
    // that can be ButtonText, so both roles get the colour.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    l->setPalette(p);
    l->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return l;
}
const QColor kYellow = QColor::fromRgba(0xFFDBDB46);
}  // namespace

MissionItem::MissionItem(ProviderScope& scope, Params params, double r, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick, true, false}, parent),
      _params(std::move(params)),
      _r(r) {
    // Hover tracking is switched on for the desktop only, matching the test in paintEvent().
    setAttribute(Qt::WA_Hover, ui::isDesktop());
    // Today's count is read once: the limiter answers at once, and a stored value that is
    // not its own format shows as unknown rather than as a count.
    try {
        // Has to come before the layout below, as remainingText() and isDone() both depend on it.
        // If it throws, _remaining stays empty, and the card is still built and can be tapped.
        _remaining = vendor::DailyOperationLimiter::remainingCount(_params.actionId);
    } catch (const std::exception& e) {
        _error = true;
        Logger::trace(
            QStringLiteral("mission count unreadable: %1").arg(QString::fromUtf8(e.what())),
            QStringLiteral("dazovare"));
    }
    // A single read, not a subscription: connecting a tuner later does not remove the note from
    // this card.
    const bool tunerless = isTunerlessMode(scope.read(krConnectionStateProvider).value());

    auto* column = new QVBoxLayout(this);
    const int pad = static_cast<int>(16 * r);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(static_cast<int>(8 * r));
    auto* row = new QHBoxLayout();
    row->setSpacing(static_cast<int>(16 * r));
    // The reward badge.
    auto* badge = new QWidget(this);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    badge->setFixedSize(static_cast<int>(64 * r), static_cast<int>(64 * r));
    badge->setAutoFillBackground(true);
    QPalette bp = badge->palette();
    bp.setColor(QPalette::Window, kYellow);
    badge->setPalette(bp);
    auto* badgeColumn = new QVBoxLayout(badge);
    badgeColumn->setContentsMargins(0, 0, 0, 0);
    badgeColumn->setSpacing(0);
    auto* pts = makeText(badge, QString::number(_params.points), 24 * r, 800, Qt::black, false);
    pts->setAlignment(Qt::AlignCenter);
    auto* word = makeText(badge, QStringLiteral("POINT"), 10 * r, 700, Qt::black, false);
    word->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Equal stretches above and below keep the number and the word together in the middle of the
    // badge.
    badgeColumn->addStretch();
    badgeColumn->addWidget(pts);
    badgeColumn->addWidget(word);
    badgeColumn->addStretch();
    row->addWidget(badge, 0, Qt::AlignTop);
    // The title block.
    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(static_cast<int>(4 * r));
    auto* title = makeText(this, _params.title, 16 * r, 600, Qt::white);
    // Limits a long title to two lines, with 2 pixels to spare.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    titleBlock->addWidget(title);
    if (_params.bonusNote) {
        auto* noteRow = new QHBoxLayout();
        noteRow->setSpacing(static_cast<int>(6 * r));
        auto* plus = makeText(this, QStringLiteral("+10"), 11 * r, 800, Qt::black, false);
        plus->setAutoFillBackground(true);
        QPalette pp = plus->palette();
        pp.setColor(QPalette::Window, kYellow);
        plus->setPalette(pp);
        plus->setContentsMargins(4, 0, 4, 0);
        noteRow->addWidget(plus);
        noteRow->addWidget(makeText(this, *_params.bonusNote, 12 * r, 600, kYellow, false), 1);
        titleBlock->addLayout(noteRow);
    }
    titleBlock->addStretch();
    row->addLayout(titleBlock, 1);
    _remainingLabel = makeText(this, remainingText(), 16 * r, 600, Qt::white, false);
    row->addWidget(_remainingLabel, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Other missions, or a connected tuner, leave _tunerNote null, which is what showsTunerNote()
    // reports.
    if (_params.actionId == QLatin1String("likeProgramEngaged") && tunerless) {
        _tunerNote =
            makeText(this, QStringLiteral("⚠ ") + kTunerNote, 12 * r, 500, ui::argb(0xFFF0625D));
        column->addWidget(_tunerNote);
    }
    // Only a count known to be 0 gets the cover; an unknown or unreadable count does not.
    if (isDone()) {
        // Over the whole card, letting presses and the focus through to it.
        _overlay = new QLabel(QStringLiteral("Nice Clear"), this);
        _overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        _overlay->setAlignment(Qt::AlignCenter);
        _overlay->setStyleSheet(
            QStringLiteral("QLabel { background: rgba(0,0,0,128); color: #9a9a9a; font-style: "
                           "italic; font-weight: 700; font-size: %1px; border-radius: %2px; }")
                .arg(static_cast<int>(28 * r))
                .arg(static_cast<int>(8 * r)));
        // The cover is in no layout, so it must be raised above its siblings here and sized in
        // resizeEvent().
        _overlay->raise();
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Either callback may be left empty, and calling an empty std::function throws, hence the
        // checks.
        if (_params.onTap) _params.onTap();
    });
    connect(this, &InteractiveButton::focusChanged, this, [this](bool on) {
        if (_params.onFocusChange) _params.onFocusChange(on);
    });
}

QString MissionItem::remainingText() const {
    if (_error || !_remaining) return QStringLiteral("残り--回");
    return QStringLiteral("残り%1回").arg(*_remaining);
}

void MissionItem::resizeEvent(QResizeEvent* e) {
    ui::InteractiveButton::resizeEvent(e);
    // Keeps the cover as large as the card. It is null while the mission still has tries left or
    // its count is unknown.
    if (_overlay) _overlay->setGeometry(rect());
}

void MissionItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = ui::isTv() ? 2 * _r : 1;
    // A pen is centred on its path, so the box shrinks by half the pen width to keep the border
    // from being clipped. On a TV with _r at 1.5 the pen is 3 wide and each side moves in by 1.5.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    const bool hovered = ui::isDesktop() && isHovered();
    p.setBrush(hovered ? ui::argb(0xFF414146) : ui::argb(0xFF0B0B0B));
    p.setPen(QPen(isFocused() ? QColor(Qt::white) : ui::argb(0xFF585A60), bw));
    p.drawRoundedRect(box, 8 * _r, 8 * _r);
}

}  // namespace korvane::points

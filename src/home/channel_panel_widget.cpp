/*
 * Paints the panel by hand from cached texts and leaves the logo to a child widget. The
 * constructor and setChannel fill the cache through _rebuildCache, which also places the logo by
 * calling resizeEvent with null. Focus changes reach interactionChanged, which runs the scale
 * animation; its steps ask for repaints that read the current scale. resizeEvent and paintEvent
 * carry matching TV and non-TV paddings that have to change together.
 */
#include "home/channel_panel_widget.h"

#include "app/base64_image.h"
#include "app/themes.h"
#include "store/channels/channel_helper.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane::home {

namespace {
double ratioOf(const QWidget* w) { return ui::isTv() ? ui::sizeRatio(w) : 1.0; }
}  // namespace

ChannelPanelWidget::ChannelPanelWidget(QVariantMap channel,
                                       std::function<void(const QVariantMap&)> onTap,
                                       QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _channel(std::move(channel)) {
    setObjectName(QStringLiteral("ChannelPanelWidget"));
    _scale.setDuration(50);
    _scale.setEasingCurve(QEasingCurve::InOutQuad);
    _scale.setStartValue(1.0);
    _scale.setEndValue(1.05);
    connect(&_scale, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _rebuildCache();
    // The handler reads _channel at press time, so it passes the latest map even when setChannel
    // kept the shown texts. An empty onTap is allowed.
    connect(this, &QAbstractButton::clicked, this, [this, fn = std::move(onTap)] {
        if (fn) fn(_channel);
    });
}

// Source "X", network 4 and service 101 give "X-4-101"; a missing key leaves its part empty, as in
// "-4-101".
QString ChannelPanelWidget::identity(const QVariantMap& channel) {
    return QStringList{channel.value(QStringLiteral("source")).toString(),
                       channel.value(QStringLiteral("network_id")).toString(),
                       channel.value(QStringLiteral("service_id")).toString()}
        .join(QLatin1Char('-'));
}

void ChannelPanelWidget::setChannel(const QVariantMap& channel) {
    // Compared before _channel is overwritten; afterwards the two identities would be equal.
    const bool other = identity(channel) != identity(_channel);
    _channel = channel;
    if (other) _rebuildCache();
}

void ChannelPanelWidget::_rebuildCache() {
    _name = _channel.value(QStringLiteral("channel_name")).toString();
    try {
        _number = store::ChannelHelper(_channel)._getChannelNumberWithBranch();
    } catch (const std::exception&) {
        // Without clearing, the previous channel's number would stay on the panel when the helper
        // throws.
        _number.clear();
    }
    setAccessibleName(_name);
    const QString logo = _channel.value(QStringLiteral("logo_image_base64")).toString();
    if (logo.isEmpty()) {
        delete _logo;
        _logo = nullptr;
    } else {
        if (!_logo) {
            _logo = new Base64Image(this);
            _logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        _logo->setImage(logo, Base64Image::Fit::contain, false);
    }
    // A new logo has no geometry yet, and the panel's own size need not change, so no resize event
    // can be counted on to place it.
    resizeEvent(nullptr);
    update();
}

void ChannelPanelWidget::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::focus) {
        // From rest, a backward run begins at 1.05. If focus flips during a run, the new direction
        // goes on from the current scale, so the panel doesn't jump.
        _scale.setDirection(isFocused() ? QAbstractAnimation::Forward
                                        : QAbstractAnimation::Backward);
        _scale.start();
        if (isFocused() && ui::isTv()) ui::scrollIntoView(this);
    }
    update();
}

void ChannelPanelWidget::resizeEvent(QResizeEvent* e) {
    if (e) ui::InteractiveButton::resizeEvent(e);
    if (!_logo) return;
    const double r = ratioOf(this);
    const int h = qRound((ui::isTv() ? 32 * r : 18));
    const int padY = ui::isTv() ? 0 : 4;
    // Off a TV with a height of 60, h is 18 and bottom is 52, so the logo sits at y 52 - 18 - 4 =
    // 30 and is 32 wide. The x of 0 is provisional: paintEvent moves the logo to the text's left
    // edge.
    const int bottom = height() - qRound((ui::isTv() ? 14 : 8) * r);
    _logo->setGeometry(0, bottom - h - padY, qRound(h * 1.8), h);
}

void ChannelPanelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ui::themeOf(this);
    const double r = ratioOf(this);
    const double s = scale();
    const QRectF full(rect());
    // The whole panel grows about its centre while focused.
    p.translate(full.center());
    p.scale(s, s);
    p.translate(-full.center());
    const double outline = 4 * r;
    const QRectF box = full.adjusted(outline, outline, -outline, -outline);
    p.fillRect(box, MyAppTheme::mainBackColor(theme));
    if (isFocused() || isHovered()) {
        p.setPen(QPen(MyAppTheme::colorBTWhite(theme), outline));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the rectangle out by half the pen's width puts
        // the whole stroke outside the box, in the margin reserved for it.
        p.drawRect(box.adjusted(-outline / 2, -outline / 2, outline / 2, outline / 2));
    }
    const bool tv = ui::isTv();
    const double padX = (tv ? 10 : 6) * r;
    const double padY = (tv ? 14 : 8) * r;
    const QRectF inner = box.adjusted(padX, padY, -padX, -padY);
    QFont nf = font();
    nf.setPixelSize(qRound((tv ? 26 * r : 16)));
    nf.setWeight(QFont::Medium);
    nf.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    const QFontMetrics nm(nf);
    p.setFont(nf);
    p.setPen(QColor::fromRgba(0xFFECEDEE));
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), nm.height()),
               Qt::AlignLeft | Qt::AlignTop,
               nm.elidedText(_name, Qt::ElideRight, qRound(inner.width())));
    QFont numF = font();
    numF.setPixelSize(qRound(tv ? 16 * r : 10));
    numF.setLetterSpacing(QFont::AbsoluteSpacing, tv ? 0 : -1);
    const QFontMetrics numM(numF);
    p.setFont(numF);
    p.setPen(MyAppTheme::colorTextGrey(theme));
    // Off a TV the inner left edge is 4 + 6 = 10, so a 32 wide logo makes the number start at 10 +
    // 32 + 8 = 50; without a logo it starts at 10.
    const double logoW = _logo ? _logo->width() + 8 : 0;
    if (_logo) _logo->move(qRound(inner.left()), _logo->y());
    p.drawText(QRectF(inner.left() + logoW, inner.bottom() - numM.height() - 4,
                      inner.width() - logoW, numM.height() + 4),
               Qt::AlignLeft | Qt::AlignVCenter, _number);
}

}  // namespace korvane::home

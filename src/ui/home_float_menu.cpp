/*
 * Draws a round button and its fan of entries over the parent widget, both driven by one animated
 * value between 0 and 1. `_isOpen` flips as soon as a run is requested, while `_isShown` follows
 * the animation and drops when the closing run has ended, so the entries stay visible on their way
 * back. Presses lead through toggleMenu to open or close, which start the run; the animation's
 * signals then update the value, the mask and the picture.
 */
#include "ui/home_float_menu.h"

#include "ui/easing.h"
#include "ui/icons.h"
#include "ui/ui_env.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace korvane::ui {

namespace {
constexpr int kCircle = 59;
constexpr int kSide = 100;
constexpr int kBottom = 32;
const QColor kDisabled = QColor::fromRgba(0xFF57565D);
}  // namespace

HomeFloatMenu::HomeFloatMenu(QList<MenuItemData> items, std::function<void()> onNoAction,
                             QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _onNoAction(std::move(onNoAction)) {
    setObjectName(QStringLiteral("homeFloatMenu"));
    _controller.setStartValue(0.0);
    _controller.setEndValue(1.0);
    _controller.setDuration(kDurationMs);
    connect(&_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        update();
    });
    // This signal is emitted from inside start() and stop(), so open and close set `_isOpen`
    // before starting: the mask computed here then reads the new state. Stopping a forward run
    // matches neither branch and leaves the entries shown.
    connect(&_controller, &QAbstractAnimation::stateChanged, this,
            [this](QAbstractAnimation::State now, QAbstractAnimation::State) {
                if (now == QAbstractAnimation::Running &&
                    _controller.direction() == QAbstractAnimation::Forward) {
                    _isShown = true;
                } else if (now == QAbstractAnimation::Stopped &&
                           _controller.direction() == QAbstractAnimation::Backward) {
                    _t = 0;
                    _isShown = false;
                }
                _updateMask();
                update();
            });
    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    QPointer<HomeFloatMenu> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_measure();
    });
    _updateMask();
}

double HomeFloatMenu::mainButtonBorderWidth() const {
    static const QEasingCurve curve = easeOutCubic();
    return 30.0 + (2.0 - 30.0) * curve.valueForProgress(_t);
}

QRect HomeFloatMenu::mainButtonRect() const {
    return {(width() - kButton) / 2, height() - kBottom - kButton, kButton, kButton};
}

// Entries climb from the button's top by kStep per place, scaled by `_t`. With a height of 600 the
// button's top is 600 - 32 - 56 = 512, so entries 0 and 1 sit at 477 and 442 half-way, and at 442
// and 372 when fully open.
QRectF HomeFloatMenu::entryRect(int i) const {
    const double top = (_mainButtonOffset ? _mainButtonOffset->y() : mainButtonRect().top()) -
                       kStep * _t * (i + 1);
    const double w = kSide + kCircle + kSide;
    return {(width() - w) / 2.0, top, w, static_cast<double>(kCircle)};
}

QRectF HomeFloatMenu::entryCircleRect(int i) const {
    const QRectF r = entryRect(i);
    return {r.left() + kSide, r.top(), static_cast<double>(kCircle), static_cast<double>(kCircle)};
}

void HomeFloatMenu::setValueForTests(double t) {
    // Stopped first, since ending a closing run makes the state handler write `_t` and `_isShown`,
    // which would otherwise overwrite the values set below.
    _controller.stop();
    _t = t;
    _isShown = t > 0;
    _isOpen = t > 0;
    _updateMask();
    update();
}

void HomeFloatMenu::open() {
    if (_isOpen || isRunning()) return;
    _isOpen = true;
    _controller.setDuration(kDurationMs);
    _controller.setDirection(QAbstractAnimation::Forward);
    _controller.start();
    _updateMask();
}

void HomeFloatMenu::close(bool fireNoAction) {
    if (!_isOpen || isRunning()) return;
    _isOpen = false;
    _controller.setDuration(kDurationMs);
    _controller.setDirection(QAbstractAnimation::Backward);
    _controller.start();
    _updateMask();
    if (fireNoAction) {
        QPointer<HomeFloatMenu> self(this);
        // Runs on a later turn of the event loop, once the press handler has returned, without
        // waiting for the closing run to end.
        QTimer::singleShot(0, this, [self] {
            if (self && self->_onNoAction) self->_onNoAction();
        });
    }
}

void HomeFloatMenu::toggleMenu(bool menuOnly) {
    if (_isOpen)
        close(menuOnly);
    else
        open();
}

void HomeFloatMenu::_handleMenuAction(const std::function<Future<void>()>& action) {
    Future<void> f = action ? action() : makeReadyFuture();
    // Waits for the action's future, failed or not, and passes false so that closing does not also
    // call `_onNoAction`. An entry without an action gets a ready future and takes the same path.
    f.whenDone(this, [this](const Future<void>&) { toggleMenu(false); });
}

void HomeFloatMenu::_measure() {
    const QPoint now = mainButtonRect().topLeft();
    // An empty offset means the first measurement, which is no move. Integer halving can hide a
    // small change too: at the same height, widths 400 and 401 both put the button at x = 172, so
    // the menu stays open.
    const bool moved = _mainButtonOffset && *_mainButtonOffset != now;
    _mainButtonOffset = now;
    if (moved && _isOpen) {
        // The layout moved the button while the menu was open: close without an action.
        if (isRunning()) _controller.stop();
        // close returns at once during a run, hence the stop before it.
        close(false);
    }
    update();
}

// The mask bounds input as well as painting, so presses outside it reach the parent. While open
// there is none, because the scrim covers the whole widget and a press on it must close the menu.
void HomeFloatMenu::_updateMask() {
    if (_isOpen) {
        clearMask();
        return;
    }
    QRegion r(mainButtonRect(), QRegion::Ellipse);
    if (_isShown)
        for (int i = 0; i < entryCount(); ++i) r += entryRect(i).toAlignedRect();
    setMask(r);
}

void HomeFloatMenu::resizeEvent(QResizeEvent*) {
    _measure();
    _updateMask();
}

bool HomeFloatMenu::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

void HomeFloatMenu::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    if (QRectF(mainButtonRect()).contains(at)) {
        toggleMenu(true);
        return;
    }
    if (_isShown && _mainButtonOffset) {
        for (int i = 0; i < entryCount(); ++i) {
            if (!entryCircleRect(i).contains(at)) continue;
            // A disabled entry swallows the press and leaves the menu as it is, whereas a press on
            // a label misses the circle and closes an open menu below.
            if (_items[i].enabled) _handleMenuAction(_items[i].onTap);
            return;
        }
    }
    if (_isOpen) toggleMenu(true);
}

void HomeFloatMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = themeOf(this);
    const QColor white = MyAppTheme::colorBTWhite(theme);
    if (_isOpen) {
        QColor scrim = theme.colorScheme.surface;
        scrim.setAlphaF(0.7f);
        p.fillRect(rect(), scrim);
    }
    // The entries fade with `_t`, while the scrim above depends on `_isOpen` and so vanishes as
    // soon as closing starts.
    if (_isShown && _mainButtonOffset) {
        const QFont font = styleFont(theme.textTheme.bodyMedium, 16, 500, 0);
        for (int i = 0; i < entryCount(); ++i) {
            const MenuItemData& item = _items[i];
            p.save();
            p.setOpacity(_t);
            const QRectF circle = entryCircleRect(i);
            p.setPen(Qt::NoPen);
            p.setBrush(item.enabled ? theme.colorScheme.primary : kDisabled);
            p.drawEllipse(circle);
            const QRectF icon(circle.center().x() - 17.5, circle.center().y() - 17.5, 35, 35);
            const QPixmap pm = svgPixmap(assetFile(item.icon), QSize(35, 35), devicePixelRatioF());
            if (!pm.isNull()) p.drawPixmap(icon.topLeft(), pm);
            const QRectF label(circle.right() + 10, circle.top(), kSide - 10, circle.height());
            p.setFont(font);
            p.setPen(item.enabled ? white : kDisabled);
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(font).elidedText(item.label, Qt::ElideRight,
                                                     static_cast<int>(label.width())));
            p.restore();
        }
    }
    // The main button.
    const QRectF b = mainButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(_isShown ? theme.colorScheme.surface : theme.colorScheme.primary);
    p.drawEllipse(b);
    if (_isShown || _isOpen || isRunning()) {
        // The outline grows inwards from the edge.
        const double w = std::min(mainButtonBorderWidth(), b.width() / 2.0);
        // Insetting the path by half the pen keeps the stroke inside the button. At value 0 the
        // width of 30 is capped to 28, and a stroke that wide on a path of radius 14 fills the
        // whole disc.
        p.setPen(QPen(white, w));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(b.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }
    p.save();
    p.translate(b.center());
    p.rotate(_t * 45.0);
    paintGlyph(p, Glyph::plus, QRectF(-17.5, -17.5, 35, 35),
               _isShown ? white : theme.colorScheme.surface);
    p.restore();
}

}  // namespace korvane::ui

/*
 * Draws a seek bar and turns mouse drags and arrow keys into calls on the seek positions. The
 * thumb is drawn from a local value that both setValue and the user's input write, so a drag holds
 * updates back until it ends. A drag's final position waits for the seek pause to begin. Single
 * arrow presses seek one at a time, while a held arrow runs a sequence closed by the key's
 * release.
 */
#include "player/seek_slider.h"

#include "app/themes.h"
#include "player/controls_model.h"
#include "ui/ui_env.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvane {

PlayerSeekSlider::PlayerSeekSlider(SeekPositions* seek, Hooks hooks, QWidget* parent)
    : QWidget(parent), _seek(seek), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("_sliderNode"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(28);
    setCursor(Qt::PointingHandCursor);
}

// A maximum below the minimum collapses the range to one point, which keeps the bounds valid for
// std::clamp here and in setValue.
void PlayerSeekSlider::setRange(double minimum, double maximum) {
    _min = minimum;
    _max = std::max(minimum, maximum);
    _value = std::clamp(_value, _min, _max);
    update();
}

// Only a drag holds the value back. An update during a key seek is still taken, so a caller that
// must not disturb one has to check keySeekInFlight and keyRepeatSeeking first.
void PlayerSeekSlider::setValue(double value) {
    if (_dragging) return;  // the drag holds the thumb
    _value = std::clamp(value, _min, _max);
    update();
}

void PlayerSeekSlider::setShape(Shape shape, QColor active, QColor inactive) {
    _shape = std::move(shape);
    _active = active;
    _inactive = inactive;
    update();
}

// The thumb width is twice the radius drawn in paintEvent, 19 for a focused TV thumb and 12
// otherwise, so both places must change together. The overlay width is 40 off the TV and 0 on it.
SliderTrackTheme PlayerSeekSlider::_theme() const {
    SliderTrackTheme t;
    t.trackHeight = 3;
    t.activeColor = _active;
    t.inactiveColor = _inactive;
    const bool tv = ui::isTv();
    t.thumbWidth = 2 * ((tv && hasFocus()) ? 9.5 : 6);
    t.overlayWidth = TopHeavyOverlayShape{tv ? 0.0 : 20.0}.preferredSize().width();
    return t;
}

QRectF PlayerSeekSlider::trackRect() const {
    const QRectF box(rect());
    const SliderTrackTheme t = _theme();
    return std::visit([&](const auto& s) { return s.preferredRect(box, t); }, _shape);
}

// An empty range puts the thumb at the left end. On a track from 20 to 420, value 900 in a range
// of 0 to 3600 gives fraction 0.25 and x 120.
double PlayerSeekSlider::thumbX() const {
    const QRectF r = trackRect();
    const double f = _max > _min ? (_value - _min) / (_max - _min) : 0;
    return r.left() + f * r.width();
}

// The inverse of thumbX: on that track x 220 gives 1800, and points past an end give that bound.
double PlayerSeekSlider::_valueAt(double x) const {
    const QRectF r = trackRect();
    if (r.width() <= 0) return _min;
    const double f = std::clamp((x - r.left()) / r.width(), 0.0, 1.0);
    return _min + f * (_max - _min);
}

void PlayerSeekSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box(rect());
    const SliderTrackTheme t = _theme();
    const double tx = thumbX();
    std::visit([&](const auto& s) { s.paint(p, box, t, tx); }, _shape);
    const bool tv = ui::isTv();
    const ThemeData& theme = ui::themeOf(this);
    const double radius = (tv && hasFocus()) ? 9.5 : 6;
    const QColor thumb =
        (tv && hasFocus()) ? MyAppTheme::colorBTWhite(theme) : theme.colorScheme.primary;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(tx, box.center().y()), radius, radius);
    if (!tv && hasFocus()) {
        // The desktop's focus halo, inside the overlay room.
        QColor halo = thumb;
        halo.setAlpha(60);
        p.setBrush(halo);
        p.drawEllipse(QPointF(tx, box.center().y()), radius + 6, radius + 6);
    }
}

// The press already seeks to the point under the pointer, so a click without a move is a whole
// drag. The pause's future is dropped here because _endDrag asks for it again and waits on it.
void PlayerSeekSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_seek || _max <= _min) return;
    _dragging = true;
    _value = _valueAt(e->position().x());
    if (_hooks.dragging) _hooks.dragging(true);
    (void)_seek->ensureBeginSeekPauseStarted();
    _seek->onChangeStart(_live, _value);
    _seek->onChanged(_live, _value);
    update();
}

void PlayerSeekSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!_dragging || !_seek) return;
    _value = _valueAt(e->position().x());
    _seek->onChanged(_live, _value);
    update();
}

void PlayerSeekSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!_dragging) return;
    _endDrag(_valueAt(e->position().x()));
}

// The drag flag and hook are cleared before _seek is checked, so the drag still ends when the seek
// positions went away during it.
void PlayerSeekSlider::_endDrag(double value) {
    _value = value;
    _dragging = false;
    if (_hooks.dragging) _hooks.dragging(false);
    if (!_seek) return;
    QPointer<SeekPositions> seek = _seek;
    // Copied now, since setLive may change the flag before the pause has begun.
    const bool live = _live;
    // The final position goes once the seek pause has begun; the pause ends after it.
    _seek->ensureBeginSeekPauseStarted().then(this, [seek, live, value] {
        if (!seek) return makeReadyFuture();
        seek->onChangeEnd(live, value);
        return seek->endSeekPause();
    });
    update();
}

void PlayerSeekSlider::keyReleaseEvent(QKeyEvent* e) {
    const bool horizontal = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    // Some platforms send auto-repeat releases while a key is held; ending on one would split a
    // single hold into many seeks.
    if (horizontal && !e->isAutoRepeat() && _repeatSeeking) {
        _repeatSeeking = false;
        if (_hooks.noteActivity) _hooks.noteActivity();
        if (_seek) _seek->onKeyRepeatSeekEnd(_value);
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void PlayerSeekSlider::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    if (e->isAutoRepeat() && !horizontal) {
        e->ignore();
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
        case Qt::Key_Space:
            if (_hooks.noteActivity) _hooks.noteActivity();
            if (_hooks.togglePlay) _hooks.togglePlay();
            e->accept();
            return;
        case Qt::Key_Up:
            if (_hooks.noteActivity) _hooks.noteActivity();
            e->accept();
            return;
        case Qt::Key_Down:
            if (_hooks.noteActivity) _hooks.noteActivity();
            if (_hooks.focusSetting) _hooks.focusSetting();
            e->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (_hooks.noteActivity) _hooks.noteActivity();
            e->accept();
            if (!_seek || _max <= _min) return;
            const bool repeat = e->isAutoRepeat();
            const double next =
                std::clamp(_value + sliderKeyStep(_live, repeat, key == Qt::Key_Left), _min, _max);
            if (repeat) {
                _value = next;
                if (!_repeatSeeking) {
                    _repeatSeeking = true;
                    _seek->onKeyRepeatSeekStart(next);
                } else {
                    _seek->onKeyRepeatSeek(next);
                }
                update();
                return;
            }
            // A further single press is dropped until the running seek finishes; repeats have
            // already returned above.
            if (_keySeekInFlight) return;
            _keySeekInFlight = true;
            _value = next;
            update();
            QPointer<PlayerSeekSlider> self(this);
            _seek->onKeySeekTo(next).finally([self] {
                if (self) self->_keySeekInFlight = false;
            });
            return;
        }
        default:
            e->ignore();
            return;
    }
}

void PlayerSeekSlider::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void PlayerSeekSlider::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace korvane

/*
 * Shows a Japan wall-clock time beside a refresh button whose icon turns during an update. An
 * update can begin in two ways, by handleRefresh or by the preload flag turning false, and both go
 * through the same steps: _refreshing is set, the button is disabled and the spin starts. The end
 * of either undoes these steps. A successful end also replaces the shown time with the current
 * one, while a failed button update is logged and leaves the old time. Show and hide events only
 * pause and resume the animation.
 */
#include "search/last_updated_indicator.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "search/search_providers.h"
#include "ui/interactive_button.h"
#include "ui/ui_env.h"
#include "vendor/external_information.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace korvane::search {

namespace {

// The refresh icon: an open circle with an arrow head, turned by its owner.
class RefreshButton final : public ui::InteractiveButton {
  public:
    RefreshButton(std::function<double()> turn, QWidget* parent)
        : ui::InteractiveButton({}, parent), _turn(std::move(turn)) {
        setObjectName(QStringLiteral("refreshButton"));
        setToolTip(QStringLiteral("更新"));
        setAccessibleName(QStringLiteral("更新"));
        setFixedSize(32, 32);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(0xFF2A2B30));
            p.drawEllipse(rect());
        }
        // Enabled and disabled look the same: only the turning shows an update.
        const QColor c = ui::argb(0xFFA2A4AA);
        // With the origin at the centre the rotation turns the icon about its middle, and the
        // coordinates below are offsets from there. The hover disc is drawn earlier, in plain
        // widget coordinates.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(360.0 * _turn());
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF circle(-7, -7, 14, 14);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 60 degrees and sweeps 300, which leaves the gap between 0 and 60
        // degrees.
        p.drawArc(circle, 60 * 16, 300 * 16);
        QPainterPath head;
        const double a = 60.0 * M_PI / 180.0;
        // The arrow sits where the arc starts. The sine is negated because y grows downwards in a
        // widget: the point is about (3.5, -6.1).
        const QPointF tip(7 * std::cos(a), -7 * std::sin(a));
        head.moveTo(tip + QPointF(-4.5, -1.5));
        head.lineTo(tip + QPointF(1.5, 0.5));
        head.lineTo(tip + QPointF(-1.0, 4.5));
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(head);
    }

  private:
    std::function<double()> _turn;
};

}  // namespace

LastUpdatedIndicator::LastUpdatedIndicator(ProviderScope& scope,
                                           std::optional<QDateTime> lastUpdated, Options options,
                                           QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _options(std::move(options)),
      _input(lastUpdated),
      _shown(lastUpdated) {
    setObjectName(QStringLiteral("lastUpdatedIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _label = new QLabel(format(_shown), this);
    _label->setObjectName(QStringLiteral("lastUpdatedText"));
    _label->setFont(ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 12, 500));
    _label->setStyleSheet(QStringLiteral("color:#A2A4AA"));
    // The button stores no angle; it asks for rotation() at each paint, so a repaint is enough to
    // show a new turn.
    _button = new RefreshButton([this] { return rotation(); }, this);
    connect(_button, &QAbstractButton::clicked, this, [this] { (void)handleRefresh(); });
    row->addWidget(_label);
    row->addWidget(_button);
    // Not called for the flag's value now: only its changes count.
    _scope.read(eiPreloadedProvider).listen(this, [this](bool preloaded) {
        if (!preloaded) {
            _refreshing = true;
            _button->setEnabled(false);
            _startSpin();
        } else {
            _setShown(_now());
            _stopSpin();
            _refreshing = false;
            _button->setEnabled(true);
        }
    });
}

QString LastUpdatedIndicator::format(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("--:--");
    return KorvaneConverter::toJapanWallClock(*time).toString(QStringLiteral("HH:mm"));
}

QString LastUpdatedIndicator::text() const { return _label->text(); }

// The animation's value runs from 0.0 to 1.0 for one turn. Before the first update there is no
// animation, and the icon stands upright.
double LastUpdatedIndicator::rotation() const {
    return _spin != nullptr ? _spin->currentValue().toDouble() : 0.0;
}

// A paused spin counts as spinning too, so this stays true while the widget is hidden during an
// update.
bool LastUpdatedIndicator::isSpinning() const {
    return _spin != nullptr && _spin->state() != QAbstractAnimation::Stopped;
}

bool LastUpdatedIndicator::isSpinPaused() const {
    return _spin != nullptr && _spin->state() == QAbstractAnimation::Paused;
}

QDateTime LastUpdatedIndicator::_now() const {
    return _options.now ? _options.now() : QDateTime::currentDateTimeUtc();
}

void LastUpdatedIndicator::_setShown(const std::optional<QDateTime>& time) {
    _shown = time;
    _label->setText(format(_shown));
}

// The comparison is with the last input, not with the shown time. If the input was 09:00 and a
// refresh now shows 09:30, passing 09:00 again keeps 09:30; only a different input replaces it.
void LastUpdatedIndicator::setLastUpdated(const std::optional<QDateTime>& time) {
    if (time == _input) return;
    _input = time;
    _setShown(time);
}

void LastUpdatedIndicator::_startSpin() {
    // The animation is made at the first update and reused afterwards. A loop count of -1 lets it
    // run until it is stopped.
    if (_spin == nullptr) {
        _spin = new QVariantAnimation(this);
        _spin->setDuration(kSpinMs);
        _spin->setStartValue(0.0);
        _spin->setEndValue(1.0);
        _spin->setLoopCount(-1);
        connect(_spin, &QVariantAnimation::valueChanged, _button, [this] { _button->update(); });
    }
    // Starting only from Stopped keeps a turn already under way from jumping back. On a hidden
    // widget the spin is paused at once, and showEvent resumes it later.
    if (_spin->state() == QAbstractAnimation::Stopped) _spin->start();
    if (!isVisible()) _spin->pause();
}

void LastUpdatedIndicator::_stopSpin() {
    if (_spin == nullptr) return;
    _spin->stop();
    // Stopping leaves the animation at its last value, for example 0.5 after half a turn. Going
    // back to time 0 makes rotation() return 0 again, so the icon comes to rest upright.
    _spin->setCurrentTime(0);
    _button->update();
}

Future<void> LastUpdatedIndicator::handleRefresh() {
    // A call during a running update gets a future that is ready at once; it does not wait for
    // that update.
    if (_refreshing) return makeReadyFuture();
    _refreshing = true;
    _button->setEnabled(false);
    _startSpin();
    Future<void> update;
    try {
        update =
            _options.refresh ? _options.refresh() : vendor::ExternalInformation(_scope).updateAll();
    } catch (...) {
        // An exception thrown while the update is being started becomes a failed future, so the
        // handler below still stops the spin and enables the button. Otherwise _refreshing would
        // stay set and block later refreshes.
        update = makeFailedFuture<void>(std::current_exception());
    }
    QPointer<LastUpdatedIndicator> self(this);
    Promise<void> done;
    update.whenDone(this, [self, done](const Future<void>& f) {
        // The update can outlive the widget, so the members are touched only while the guarded
        // pointer is still set.
        if (!self) return;
        if (!f.hasError()) {
            self->_setShown(self->_now());
        } else {
            QString reason;
            try {
                // Rethrowing is the way to get at the message of a stored exception. One not
                // derived from std::exception is logged without a reason.
                std::rethrow_exception(f.error());
            } catch (const std::exception& e) {
                reason = QStringLiteral(": ") + QString::fromUtf8(e.what());
            } catch (...) {
            }
            Logger::e(QStringLiteral("search: the trend words could not be updated") + reason,
                      QStringLiteral("search"));
        }
        self->_stopSpin();
        self->_refreshing = false;
        self->_button->setEnabled(true);
        // Resolved after a failure as well, so a caller learns that the update ended but not how.
        // The widget's state is restored first, so code that continues from here finds
        // isRefreshing() false.
        done.resolve();
    });
    return done.future();
}

void LastUpdatedIndicator::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only a paused spin is resumed; a stopped one means that no update is running and must stay
    // still.
    if (_spin != nullptr && _spin->state() == QAbstractAnimation::Paused) _spin->resume();
}

void LastUpdatedIndicator::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (_spin != nullptr && _spin->state() == QAbstractAnimation::Running) _spin->pause();
}

}  // namespace korvane::search

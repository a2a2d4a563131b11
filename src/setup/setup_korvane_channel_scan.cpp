/*
 * Runs a channel scan on the tuner and shows its progress. Once the page is on a navigator,
 * _startProcess asks for the first pass, and after the tuner accepts it a timer drives _tick,
 * which polls the progress until it reaches 1 and then stops the pass. A single wave ends there; a
 * scan of all waves starts the next pass, up to three. Success ends in _finished, a refused start
 * in _fail, and leaving in popPage. The callbacks in _startProcess and _tick check _alive() first,
 * because replies can arrive after the user has left.
 */
#include "setup/setup_korvane_channel_scan.h"

#include "app/navigation/navigator.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "host/wake_lock.h"
#include "setup/growing_progress_bar.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_korvane_channel_list.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace korvane::setup {

namespace {

QString waveName(const std::optional<WaveSource>& wave) {
    if (!wave) return QStringLiteral("すべて");
    switch (*wave) {
        case WaveSource::BS:
            return QStringLiteral("BS");
        case WaveSource::CS:
            return QStringLiteral("CS");
        case WaveSource::TR:
            break;
    }
    return QStringLiteral("地上");
}

}  // namespace

// _address is built from the member _device, not from the parameter, which has been moved from by
// then. This needs _device to stay declared before _address, since members are initialised in
// declaration order.
SetupKorvaneChannelScan::SetupKorvaneChannelScan(SetupEnvPtr env, DiscoveredDevice device,
                                                 int areaCode, std::optional<WaveSource> waveSource,
                                                 bool inSetup, bool gradientBackground,
                                                 QWidget* parent)
    : SetupPage(
          std::move(env), ui::isTv() ? AppBar::none : AppBar::back, [this] { popPage(); }, parent),
      _device(std::move(device)),
      _areaCode(areaCode),
      _waveSource(waveSource),
      _inSetup(inSetup),
      _gradient(gradientBackground),
      _address(krWebUrlWithPort(_device)) {
    setObjectName(QStringLiteral("SetupKorvaneChannelScan"));
    QPointer<SetupKorvaneChannelScan> self(this);
    // The parameter env was moved into the base class and hides the method of that name, so the
    // body has to go through this->env(). The reader gets a check that turns false once the page
    // is gone or left.
    _reader = std::make_shared<ProviderStateReader>(*this->env()->scope,
                                                    [self] { return self && self->_alive(); });
    if (this->env()->makeWakeLock) {
        _wakeLock = this->env()->makeWakeLock();
        if (_wakeLock) _wakeLock->acquire();
    }
    const bool tv = ui::isTv();
    const double s = tv ? designRatio() : 1.0;
    const ThemeData& theme = ui::themeOf(this);
    if (tv) addGap(qRound(48 * s));
    addText(QStringLiteral("チャンネルスキャン"), tv ? 26 * s : 18);
    if (tv) addGap(qRound(48 * s));
    addGap(8);
    addText(QStringLiteral("スキャン中です、完了までしばらくお待ちください..."), 12, 600,
            MyAppTheme::colorTextGrey(theme));
    addGap(70);
    addText(areaLine(), 12, 400, MyAppTheme::colorTextGrey(theme));
    addGap(8);
    addText(waveLine(), 12, 400, MyAppTheme::colorTextGrey(theme));
    addGap(70);
    _percent = addText(QStringLiteral("0%"), 12, 600, MyAppTheme::colorBTWhite(theme));
    addGap(20);
    QColor glow = MyAppTheme::colorBTWhite(theme);
    glow.setAlphaF(0.8);
    _bar = new GlowingProgressBar(MyAppTheme::colorBTDarkgrey(theme),
                                  MyAppTheme::colorBTWhite(theme), glow, this);
    _bar->setFixedWidth(480);
    addCentred(_bar);
    addGap(40);
    _stop = ui::commonButtonMini1(this, QStringLiteral("スキャンを中止する"), [self] {
        if (self) self->popPage();
    });
    _stop->setObjectName(QStringLiteral("stopScanButton"));
    addCentred(_stop);
    addStretch();

    _timer.setInterval(this->env()->timings.scanTickMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    // The first drawing starts the scan; the Back key leaves like the arrow.
    QTimer::singleShot(0, this, [self] {
        // A page still under construction is on no navigator, so its route can only be looked up
        // in this deferred call.
        if (!self || self->_started) return;
        self->_started = true;
        if (Navigator* nav = self->navigator()) {
            if (Route* route = nav->routeOf(self)) {
                route->setPopHandler([self] {
                    if (self) self->popPage();
                });
                // Leaving the stack by any way (the result page popping past it, a replaced
                // stack) lets the display sleep again and stops every step.
                connect(route, &Route::popped, self, [self] {
                    self->_left = true;
                    self->_timer.stop();
                    if (self->_wakeLock) self->_wakeLock->release();
                });
            }
        }
        self->_startProcess();
    });
}

SetupKorvaneChannelScan::~SetupKorvaneChannelScan() {
    _timer.stop();
    if (_wakeLock) _wakeLock->release();
}

QString SetupKorvaneChannelScan::areaLine() const {
    return QStringLiteral("地域　：") + areaName(_areaCode).value_or(QStringLiteral("--"));
}

QString SetupKorvaneChannelScan::waveLine() const {
    return QStringLiteral("放送波　：") + waveName(_waveSource);
}

// Rounds down, so 100% appears only at the end. The tiny addend makes up for binary fractions:
// 0.29 * 100 gives 28.999999999999996, which would otherwise show as 28%.
QString SetupKorvaneChannelScan::percentText() const {
    return QString::number(static_cast<int>(std::floor(_progress * 100 + 1e-9))) +
           QStringLiteral("%");
}

void SetupKorvaneChannelScan::_showProgress(double value) {
    _progress = value;
    _percent->setText(percentText());
    _bar->setValue(value);
}

void SetupKorvaneChannelScan::_startProcess() {
    if (_running) return;
    _running = true;
    _showProgress(0);
    QPointer<SetupKorvaneChannelScan> self(this);
    // A scan of all waves begins with TR; _tick then adds BS and CS.
    _callStartApi(_waveSource.value_or(WaveSource::TR)).then(self, [self](bool ok) {
        if (!self->_alive()) return;
        if (!ok) {
            self->_fail();
            return;
        }
        self->_passes = 0;
        // The timer starts only now, so no poll reaches the tuner before a pass has been accepted
        // and has had its settle time.
        self->_timer.start();
    });
}

Future<bool> SetupKorvaneChannelScan::_callStartApi(WaveSource wave) {
    QPointer<SetupKorvaneChannelScan> self(this);
    const int settle = env()->timings.scanStartSettleMs;
    return callFuncXKrcX_StartChannelScan(_address, _reader, UiContext(this), wave, _areaCode)
        .then(self, [self, settle](const dovur::v1::XKrcX_StartChannelScan& reply) -> Future<bool> {
            // Stored before the result code is checked, since popPage needs it after a refusal
            // too, and _callFinishApi needs the id of this pass rather than the last one's.
            self->_scanId = reply.scanid();
            if (reply.resultcode() != 0) return makeReadyFuture(false);
            return delayFuture(std::chrono::milliseconds(settle), self).then([] { return true; });
        });
}

Future<double> SetupKorvaneChannelScan::_fetchProgressApi() {
    if (!_alive()) return makeReadyFuture(0.0);
    return callCdsGetProgressInfoProperty(_address, _reader, UiContext(this))
        .then([](const dovur::v1::CdsGetProgressInfoProperty& reply) {
            // Other codes count as no progress, which keeps the polling going rather than ending
            // the scan. A reply with kFailureResultCode still has its properties read.
            if (reply.resultcode() != 0 && reply.resultcode() != kFailureResultCode) return 0.0;
            // The first tuner entry decides: 45 becomes 0.45, and values outside 0 to 100 are
            // clamped, so the v < 1.0 test in _tick ends a pass at 100 or more.
            for (const auto& p : reply.props()) {
                if (p.progress() == dovur::v1::CDS_PROPERTY_PROGRESS_TYPE_TUNER)
                    return std::clamp(p.krprogresscurrent() / 100.0, 0.0, 1.0);
            }
            return 0.0;
        });
}

Future<void> SetupKorvaneChannelScan::_callFinishApi() {
    // Copied so that the reply can store the area without touching the page. A refused stop stores
    // nothing, and _tick is not told of it.
    const int area = _areaCode;
    return callXKrcX_StopChannelScan(_address, _reader, UiContext(this), _scanId)
        .then([area](const dovur::v1::XKrcX_StopChannelScan& reply) {
            if (reply.resultcode() == 0)
                AppPreferences::instance().setInt(prefkeys::areaCode, area);
        });
}

void SetupKorvaneChannelScan::_tick() {
    // A tick that finds the last one still at work does nothing, so a pass is never
    // stopped or counted twice however slowly the tuner answers.
    if (_tickBusy || !_alive()) return;
    _tickBusy = true;
    QPointer<SetupKorvaneChannelScan> self(this);
    const bool all = !_waveSource.has_value();
    _fetchProgressApi().then(self, [self, all](double v) {
        if (!self->_alive()) return;
        // For all waves each pass fills a third: in the second pass (_passes 1) with v 0.6 the bar
        // stands at 1/3 + 0.2, shown as 53%.
        self->_showProgress(all ? self->_passes / 3.0 + v / 3.0 : v);
        if (v < 1.0) {
            self->_tickBusy = false;
            return;
        }
        // With all waves the timer keeps running while the passes change over; _tickBusy stays
        // true until the next start is answered, so those ticks return at once.
        if (!all) self->_timer.stop();
        self->_callFinishApi().then(self, [self, all] {
            if (!self->_alive()) return;
            if (!all) {
                self->_finished();
                return;
            }
            ++self->_passes;
            if (self->_passes >= 3) {
                self->_timer.stop();
                self->_finished();
                return;
            }
            // _passes has just been raised: 1 means TR is finished and BS follows, 2 leads to CS.
            const WaveSource next = self->_passes == 1 ? WaveSource::BS : WaveSource::CS;
            self->_callStartApi(next).then(self, [self](bool ok) {
                if (!self->_alive()) return;
                self->_tickBusy = false;
                // A refused later pass would otherwise be polled on the last pass's 100.
                if (!ok) self->_fail();
            });
        });
    });
}

void SetupKorvaneChannelScan::_finished() {
    _running = false;
    _done = true;
    _tickBusy = false;
    pushPage(new SetupKorvaneChannelList(env(), _device, false, _inSetup, _gradient),
             QStringLiteral("/channel_list"));
}

// Reached from a refused first start or a refused later pass. Polling stops before the dialog
// opens; closing it leaves the page unless the user has left already.
void SetupKorvaneChannelScan::_fail() {
    _timer.stop();
    _running = false;
    QPointer<SetupKorvaneChannelScan> self(this);
    ui::DialogMessage1TextOptions o;
    o.closeButtonLabel = QStringLiteral("OK");
    ui::dialogMessage1Text(
        this,
        QStringLiteral(
            "アンテナ線が正しく接続されているかを確認し、もう一度スキャンを行なってください。"),
        QStringLiteral("チャンネルスキャンに失敗しました"), o)
        .then(self, [self] {
            if (self->_alive()) self->popPage(false);
        });
}

void SetupKorvaneChannelScan::popPage(bool needUpdate) {
    if (_left) return;
    // _left goes up first: a second call returns at once, and replies still under way find
    // _alive() false.
    _left = true;
    _timer.stop();
    _running = false;
    // _fail passes false, so the last percentage stays visible while the page closes.
    if (needUpdate) _showProgress(0);
    // The cancel carries the current id, also after a refused start; its reply is ignored.
    (void)callXKrcX_CancelChannelScan(_address, _reader, _scanId);
    if (Navigator* nav = navigator()) nav->pop();
}

void SetupKorvaneChannelScan::paintEvent(QPaintEvent* e) {
    if (!_gradient) {
        SetupPage::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::setup

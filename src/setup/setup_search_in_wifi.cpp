/*
 * Searches the local network for tuners and shows the outcome as tiles or as a troubleshooting
 * page. _discoverDevices() starts the scan controller, and progress comes back as state changes of
 * the shared device notifier: _onState() decides whether the troubleshooting page must open, then
 * _show() swaps the visible part and the tiles. Clicking a tile pushes the next setup page for
 * that device, while closing the troubleshooting page leads back to _discoverDevices(). _failOpen
 * ties both ends together: while it is set, no second troubleshooting page opens and no search
 * starts from here.
 */
#include "setup/setup_search_in_wifi.h"

#include "app/global_env.h"
#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "core/state/provider_scope.h"
#include "setup/setup_korvane_begin.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/loading_indicator.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

namespace {

const QColor kLightGrey(0xC8, 0xC9, 0xCE);
const QColor kMidGrey(0x8E, 0x90, 0x99);

}  // namespace

// Just the first two parts are used: "AB1_123_9" gives "AB1 | 123" and the last part is dropped.
// An empty text splits into one part and comes back empty.
QString tunerTileText(const QString& deviceSerial) {
    const QStringList parts = deviceSerial.split(QLatin1Char('_'));
    if (parts.size() < 2) return deviceSerial;
    return parts.at(0) + QStringLiteral(" | ") + parts.at(1);
}

TunerTile::TunerTile(DiscoveredDevice device, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent),
      _device(std::move(device)) {
    // serialText() reads _device, which the initialiser list has already filled; the parameter
    // itself has been moved from.
    setAccessibleName(QStringLiteral("Tarviko ") + serialText());
    setFixedHeight(81);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TunerTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ThemeData& t = ui::themeOf(this);
    if (isHovered() || isFocused()) p.fillRect(rect(), ui::argb(0xFF202122));
    // Drawn after the highlight so that the divider stays visible on a hovered or focused tile. It
    // takes the bottom pixel row, and the brand is centred in the 80 rows above it.
    p.fillRect(QRect(0, height() - 1, width(), 1), MyAppTheme::colorBTDarkgrey(t));
    const QFont brand = ui::styleFont(t.textTheme.bodyMedium, 16, 600);
    p.setFont(brand);
    p.setPen(isFocused() ? MyAppTheme::colorBTWhite(t) : QColor(0xEC, 0xED, 0xEE));
    p.drawText(QRect(12, 0, width() / 2, height() - 1), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Tarviko"));
    // Half the tile less the margin, but at least 200 pixels: at a width of 354, 354 / 2 - 12 is
    // 165, so 200 is used and the column starts at 354 - 12 - 200 = 142.
    const int columnWidth = std::max(200, width() / 2 - 12);
    const int left = width() - 12 - columnWidth;
    const QFont serial = ui::styleFont(t.textTheme.bodyMedium, 14, 400);
    const QFont ip = ui::styleFont(t.textTheme.bodyMedium, 12, 400);
    const int sh = QFontMetrics(serial).height();
    const int ih = QFontMetrics(ip).height();
    // Centres both lines as one block: font heights of 20 and 16 give (81 - 36) / 2 = 22.
    const int top = (height() - sh - ih) / 2;
    // The font must be set before the serial is elided, because p.fontMetrics() measures with the
    // painter's current font.
    p.setFont(serial);
    p.setPen(kLightGrey);
    p.drawText(QRect(left, top, columnWidth, sh), Qt::AlignLeft,
               p.fontMetrics().elidedText(serialText(), Qt::ElideRight, columnWidth));
    p.setFont(ip);
    p.setPen(kMidGrey);
    p.drawText(QRect(left, top + sh, columnWidth, ih), Qt::AlignLeft, addressText());
}

SetupSearchInWifi::SetupSearchInWifi(SetupEnvPtr env, QWidget* parent)
    : SetupPage(std::move(env), AppBar::back, {}, parent) {
    setObjectName(QStringLiteral("SetupSearchInWifi"));
    // The env parameter was moved into the base class, so from here on the environment has to be
    // reached through this->env().
    ProviderScope& scope = *this->env()->scope;
    _devices = &scope.read(deviceProvider);
    _scanController =
        new DeviceScanController(DiscoveryContext{this->env()->lan,
                                                  _devices,
                                                  &scope.read(connectedDevicesProvider),
                                                  &scope.read(tunerIdentityProbeProvider),
                                                  {}},
                                 this);

    const bool compact = window() != nullptr && window()->height() < 650;
    addGap(20);
    addText(QStringLiteral("お使いのチューナーを登録"), compact ? 24 * 0.7 : 24, 600);
    addGap(16);
    addCentred(assetImage(QStringLiteral("images/search_tuner.png"), QSize(120, 80), this));
    addGap(16);

    // The scanning part, the list and the fail text are all built once and share the page's
    // column; _show() leaves one of them visible.
    _scanning = new QWidget(this);
    auto* sl = new QVBoxLayout(_scanning);
    sl->addWidget(setupText(_scanning, QStringLiteral("チューナーを探しています"), 12, 400,
                            QColor(0xEC, 0xED, 0xEE)));
    sl->addSpacing(12);
    sl->addWidget(new ui::Spinner(32, 3, ui::themeOf(this).colorScheme.primary, _scanning), 0,
                  Qt::AlignHCenter);
    column()->addWidget(_scanning);

    _list = new QWidget(this);
    auto* ll = new QVBoxLayout(_list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(
        setupText(_list,
                  QStringLiteral("テレビチューナーが見つかりました。\nセットアップするチューナーを"
                                 "選択してください。"),
                  12, 400, QColor(0xEC, 0xED, 0xEE)));
    ll->addSpacing(compact ? 10 : 20);
    // The tiles get a host and layout of their own, so _show() can replace them without touching
    // the caption above or the buttons below.
    auto* tileHost = new QWidget(_list);
    tileHost->setFixedWidth(354);
    _tileColumn = new QVBoxLayout(tileHost);
    _tileColumn->setContentsMargins(0, 0, 0, 0);
    _tileColumn->setSpacing(0);
    ll->addWidget(tileHost, 0, Qt::AlignHCenter);
    ll->addSpacing(10);
    auto* buttons = new QWidget(_list);
    auto* bl = new QHBoxLayout(buttons);
    bl->setSpacing(10);
    QPointer<SetupSearchInWifi> self(this);
    _research = ui::commonButtonMini1(buttons, QStringLiteral("再検索"), [self] {
        if (self) self->_discoverDevices();
    });
    _help = ui::commonButtonMini1(buttons, QStringLiteral("チューナーが見つからないとき"), [self] {
        if (self) self->_openFailure(true);
    });
    bl->addStretch();
    bl->addWidget(_research);
    bl->addWidget(_help);
    bl->addStretch();
    ll->addWidget(buttons);
    if (!compact) ll->addSpacing(56);
    column()->addWidget(_list);

    _failText = setupText(this, QStringLiteral("fail"), 12, 400, QColor(0xEC, 0xED, 0xEE));
    column()->addWidget(_failText);
    addStretch();

    // The first frame shows what an earlier search left; the page's own search starts next.
    _show(_devices->state());
    QTimer::singleShot(0, this, [self] {
        if (self) self->_discoverDevices();
    });
    // Connected before control returns to the event loop, and so before the timer above can start
    // the search: its state changes all reach _onState().
    connect(_devices, &DeviceNotifier::changed, this,
            [this](const DeviceState& s) { _onState(s); });
}

SetupSearchInWifi::~SetupSearchInWifi() = default;

// The layout is the only record of the tiles, so the result follows the display order. Layout
// items that hold no TunerTile are skipped.
QList<TunerTile*> SetupSearchInWifi::tiles() const {
    QList<TunerTile*> out;
    for (int i = 0; i < _tileColumn->count(); ++i) {
        if (auto* t = qobject_cast<TunerTile*>(_tileColumn->itemAt(i)->widget())) out.append(t);
    }
    return out;
}

// Does nothing while the troubleshooting page is open; that page's closing starts the next search.
// The predicate handed to the controller goes through a guarded pointer, so it answers false once
// this page is destroyed or no longer mounted.
void SetupSearchInWifi::_discoverDevices() {
    if (_failOpen) return;
    ++_searches;
    QPointer<SetupSearchInWifi> self(this);
    _scanController->discoverDevices([self] { return self && self->isMounted(); });
}

// _failedThisSearch keeps one search from opening the troubleshooting page twice: after scanning,
// failed, idle with no devices, the failed state opens it and the idle state finds the flag set,
// even if the user has closed the page in between. The next scanning state clears the flag. The
// constructor calls _show() directly instead, so a failure left by an earlier search is displayed
// without opening the page.
void SetupSearchInWifi::_onState(const DeviceState& state) {
    switch (state.status) {
        case DiscoveryStatus::scanning:
            _failedThisSearch = false;
            break;
        case DiscoveryStatus::failed:
            _failedThisSearch = true;
            _openFailure(false);
            break;
        case DiscoveryStatus::idle:
            // A search that stopped on an error before finding anything ends here without
            // passing through `failed`: it gets the failure page too, so a retry is offered.
            if (state.devices.isEmpty() && !_failedThisSearch) {
                _failedThisSearch = true;
                _openFailure(false);
            }
            break;
        case DiscoveryStatus::success:
            break;
    }
    _show(state);
}

// Only idle depends on the devices: with two found it shows the list, with none the fail text. The
// tiles are brought up to date in every state, including those in which the list is hidden.
void SetupSearchInWifi::_show(const DeviceState& state) {
    QString part;
    switch (state.status) {
        case DiscoveryStatus::scanning:
            part = QStringLiteral("scanning");
            break;
        case DiscoveryStatus::success:
            part = QStringLiteral("list");
            break;
        case DiscoveryStatus::idle:
            part = state.devices.isEmpty() ? QStringLiteral("fail") : QStringLiteral("list");
            break;
        case DiscoveryStatus::failed:
            part = QStringLiteral("fail");
            break;
    }
    _lowerPart = part;
    _scanning->setVisible(part == QLatin1String("scanning"));
    _list->setVisible(part == QLatin1String("list"));
    _failText->setVisible(part == QLatin1String("fail"));

    const QList<DiscoveredDevice> devices = state.devices;
    // Tiles are compared with the devices position by position, so the same devices in another
    // order count as a change. When nothing differs the existing tiles stay, and with them the
    // keyboard focus.
    const QList<TunerTile*> old = tiles();
    bool same = old.size() == devices.size();
    for (int i = 0; same && i < devices.size(); ++i) same = old.at(i)->device() == devices.at(i);
    if (same) return;
    // Must be read before the old tiles leave the layout, since the focus is handed on at the end.
    const bool hadFocus =
        std::any_of(old.begin(), old.end(), [](TunerTile* t) { return t->hasFocus(); });
    // Removing the tile from the layout takes effect at once, so tiles() below returns new ones
    // only. The widget itself lives until control is back in the event loop, which keeps it valid
    // if one of its own signals is still being handled.
    for (TunerTile* t : old) {
        _tileColumn->removeWidget(t);
        t->deleteLater();
    }
    QPointer<SetupSearchInWifi> self(this);
    for (const DiscoveredDevice& d : devices) {
        auto* tile = new TunerTile(d, _tileColumn->parentWidget());
        // The device is captured by value, so the click does not depend on the list, which later
        // states replace.
        connect(tile, &QAbstractButton::clicked, this, [self, d] {
            if (!self || !self->isMounted()) return;
            // The search goes on underneath and keeps the list up to date.
            self->pushPage(new SetupKorvaneBegin(self->env(), d),
                           QStringLiteral("setup_korvane_begin"));
        });
        _tileColumn->addWidget(tile);
    }
    // The first new tile gets the focus, whichever old one had it; with no tiles left the focus is
    // not passed on.
    if (hadFocus && !tiles().isEmpty()) tiles().front()->setFocus(Qt::OtherFocusReason);
}

// The flag is set before the push, so a state change arriving during the push cannot open a second
// page.
void SetupSearchInWifi::_openFailure(bool fromHelp) {
    if (_failOpen || !isMounted()) return;
    _failOpen = true;
    Route* route = pushPage(new SetupSearchInWifiFail(env(), fromHelp));
    // Nothing was pushed, so no closing will ever reset the flag; left set, it would block each
    // later search and troubleshooting page.
    if (route == nullptr) {
        _failOpen = false;
        return;
    }
    // The flag must be cleared first, because _discoverDevices() returns early while it is set.
    route->whenPopped(this, [this](const QVariant&) {
        _failOpen = false;
        _discoverDevices();
    });
}

// ---------------------------------------------------------------------------------------

SetupSearchInWifiFail::SetupSearchInWifiFail(SetupEnvPtr env, bool fromHelp, QWidget* parent)
    : SetupPage(std::move(env), AppBar::back, {}, parent), _fromHelp(fromHelp) {
    setObjectName(QStringLiteral("SetupSearchInWifiFail"));
    const QColor white(0xEC, 0xED, 0xEE);
    addGap(30);
    // The checklist and the reboot steps are both built here and share the column; the steps stay
    // hidden until _showReboot() swaps them in.
    _checklist = new QWidget(this);
    auto* cl = new QVBoxLayout(_checklist);
    _heading = setupText(
        _checklist,
        fromHelp ? QStringLiteral("チューナーが見つからないときは\n接続を確認してください")
                 : QStringLiteral("チューナーが見つかりませんでした\n接続を確認してください"),
        16, 600, white);
    cl->addWidget(_heading);
    cl->addSpacing(20);
    const QStringList checks{
        QStringLiteral("チューナーとルーターを\nLANケーブルで接続していますか？"),
        QStringLiteral("ルーターと同じ") + strEnvNet() + QStringLiteral("につないでいますか？")};
    cl->addWidget(checkLines(_checklist, checks, 300));
    cl->addSpacing(16);
    cl->addWidget(
        setupText(_checklist,
                  QStringLiteral("ファームウェア更新を行なっている間は接続ができません。\nしばらく"
                                 "待ってからもう一度試してみてください。"),
                  12, 400, kMidGrey));
    cl->addSpacing(16);
    QPointer<SetupSearchInWifiFail> self(this);
    _blinking =
        ui::commonButtonMini1(_checklist, QStringLiteral("電源ランプが点滅しているとき"), [self] {
            if (self) self->_showReboot();
        });
    cl->addWidget(_blinking, 0, Qt::AlignHCenter);
    column()->addWidget(_checklist);

    _reboot = new QWidget(this);
    auto* rl = new QVBoxLayout(_reboot);
    rl->addWidget(
        setupText(_reboot, QStringLiteral("電源ランプが点滅しているとき"), 16, 600, white));
    rl->addSpacing(16);
    auto* steps = setupText(
        _reboot,
        QStringLiteral(
            "ネットワーク接続に問題がある可能性があります。以下の手順をご確認ください。\n\n1. "
            "チューナーのLANケーブルを一度抜いてから、しっかりと差し込み直してください。\n\n2. "
            "電源プラグを抜き、数秒後に再び差し込んでください。\n\n3. "
            "それでも改善しない場合は、ご家庭のルーターが正常に動作しているかをご確認ください。"),
        12, 400, white, Qt::AlignLeft | Qt::AlignTop);
    steps->setMaximumWidth(480);
    rl->addWidget(steps, 0, Qt::AlignHCenter);
    _reboot->hide();
    column()->addWidget(_reboot);

    addStretch();
    // Only closes the page. The new search is started by the whenPopped() handler that
    // SetupSearchInWifi::_openFailure() attached to this route.
    _research = ui::commonButtonInSetup(this, QStringLiteral("再検索する"), [self] {
        if (self && self->isMounted()) self->navigator()->pop();
    });
    _research->setObjectName(QStringLiteral("researchButton"));
    addCentred(_research);
    addGap(12);
    _unsolved = ui::commonButtonInSetup(
        this, QStringLiteral("解決できない"),
        [self] {
            if (!self) return;
            (void)ui::showWebDialog(self, self->env()->settings.supportUrl);
        },
        ui::CommonButtonState::normal);
    _unsolved->setObjectName(QStringLiteral("unsolvedButton"));
    addCentred(_unsolved);
    addGap(56);
}

// The title label of the reboot steps is not kept in a member, so its text is repeated here and
// the two have to be changed together.
QString SetupSearchInWifiFail::heading() const {
    return _showRebootMessage ? QStringLiteral("電源ランプが点滅しているとき") : _heading->text();
}

// One way only: nothing on this page brings the checklist back. Each opening creates a new page,
// which starts with the checklist again.
void SetupSearchInWifiFail::_showReboot() {
    _showRebootMessage = true;
    _checklist->hide();
    _reboot->show();
}

}  // namespace korvane::setup

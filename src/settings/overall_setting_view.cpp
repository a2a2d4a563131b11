/*
 * Builds the page's widgets once and then keeps them current through two passes that can be
 * repeated at will. _refresh carries provider values into the tuner button and the rows, and
 * _applyMetrics derives geometry, fonts and margins from the page's size ratio. Changes of the
 * connection, of the outside flag and of the tuner list lead to _refresh, as do the pairing and
 * player loads. Taps happen long after a refresh, so the page builders read the tuner list and the
 * mini-player flag again when they run.
 */
#include "settings/overall_setting_view.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "connection/remote_setting.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "settings/overall_setting_tuner_button.h"
#include "settings/setting_application.h"
#include "settings/setting_tuner_connection.h"
#include "settings/tuner_play_quality_setting.h"
#include "settings/tuner_remote_setting.h"
#include "settings/tuner_setting.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::settings {

namespace {

// Multiplied by the size ratio before use and capped by the page's own width; see _applyMetrics.
constexpr double kColumnWidth = 810;
constexpr int kAppBarHeight = 56;
const QColor kNoteGrey = ui::argb(0xFFA2A4AA);

QString rowTitle(OverallSettingView::Row row) {
    switch (row) {
        case OverallSettingView::Row::channelDisplay:
            return QStringLiteral("チャンネルの表示切り替え");
        case OverallSettingView::Row::quality:
            return QStringLiteral("画質");
        case OverallSettingView::Row::recording:
            return QStringLiteral("録画設定");
        case OverallSettingView::Row::registration:
            return QStringLiteral("お使いの端末を登録");
        case OverallSettingView::Row::tuner:
            return QStringLiteral("チューナー設定");
        case OverallSettingView::Row::app:
            return QStringLiteral("アプリ設定");
        case OverallSettingView::Row::help:
            return QStringLiteral("ヘルプ");
    }
    // Reached only by a value outside the enum. Without a default case the compiler can warn when
    // a new Row has no title.
    return {};
}

// A text of the foot of the list inside the rows' side padding.
ui::TextView* footText(const QString& text, QWidget* holder) {
    ui::TextLook look;
    look.color = kNoteGrey;
    look.lineHeight = 1.4;
    auto* view = new ui::TextView(text, look, holder);
    view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // These margins are a starting value: _applyMetrics reaches this layout through the text's
    // parent widget and replaces them. The text therefore has to stay a direct child of its
    // holder.
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(view);
    return view;
}

}  // namespace

bool OverallSettingView::miniPlayerFlag(const VideoInfoState& info) {
    return !info.isFullscreen && !info.videoUrl.isEmpty();
}

QString OverallSettingView::trendsNoticeText(const QString& url) {
    return QStringLiteral("本製品はGoogle トレンド（%1）を利用しています").arg(url);
}

// _scope is a reference taken from _env, not from the parameter, which has been moved from by
// then. This relies on _env being declared before _scope in the class, because members are
// initialised in declaration order.
OverallSettingView::OverallSettingView(SettingsEnvPtr env, bool firmwareFlag, QWidget* parent)
    : QWidget(parent), _env(std::move(env)), _scope(*_env->scope), _firmwareFlag(firmwareFlag) {
    setObjectName(QStringLiteral("OverallSettingView"));
    // _refresh writes to the tuner button and the rows without null checks, so the widgets must
    // exist before the first listener is attached.
    _build();
    auto refresh = [this](const auto&) { _refresh(); };
    _scope.read(krConnectionStateProvider).listen(this, refresh);
    _scope.read(outsideConnectProvider).listen(this, refresh);
    _scope.read(connectedDevicesProvider).listen(this, refresh);
    // Fills the rows from the present values without waiting for a provider to change.
    _refresh();

    // Becomes null when the page is destroyed. The lambdas below test it because they can run
    // after that.
    QPointer<OverallSettingView> self(this);
    // The version is read on its own; the pairing and the player state after the first
    // frame.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->_loadVersion();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->_loadPairingInfo();
            self->_loadState();
        },
        Qt::QueuedConnection);
    if (ui::isTv()) {
        _keys = new ui::SettingBackKeys(this, [self] {
            if (self) ui::popIfCurrent(self);
        });
    }
    // Plain pop requests are refused; the TV edition then leaves, the desktop stays.
    _popGuard = new ui::SettingPopGuard(this, [self]() -> std::function<void()> {
        // The edition and the page are tested when the returned action runs, not when the guard
        // asks for it.
        return [self] {
            if (self && ui::isTv()) ui::popIfCurrent(self);
        };
    });
}

// On the desktop _keys is still null and the delete does nothing. On the TV edition the key
// handler goes first, while the page's members and child widgets still exist.
OverallSettingView::~OverallSettingView() {
    delete _keys;
    _keys = nullptr;
}

// The editions differ in where the title lives: the desktop has it in an app bar above the column,
// the TV edition has it as the first entry of the list, so there _appBar and _back stay null.
void OverallSettingView::_build() {
    const bool tv = ui::isTv();
    QPointer<OverallSettingView> self(this);
    if (!tv) {
        _appBar = new QWidget(this);
        _appBar->setObjectName(QStringLiteral("settingsAppBar"));
        // A plain child widget paints no background by itself; without this the gradient from
        // paintEvent would show through the bar. The column below needs the same.
        _appBar->setAutoFillBackground(true);
        QPalette pal = _appBar->palette();
        pal.setColor(QPalette::Window, Qt::black);
        _appBar->setPalette(pal);
        auto* bar = new QHBoxLayout(_appBar);
        bar->setContentsMargins(8, 0, 8, 0);
        _back = new ui::CommonBackButton(
            [self] {
                if (self) ui::popIfCurrent(self);
            },
            _appBar);
        _back->setObjectName(QStringLiteral("settingsBackButton"));
        bar->addWidget(_back, 0, Qt::AlignVCenter);
        ui::TextLook look;
        look.color = ui::argb(0xFFECEDEE);
        look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 18, 400);
        auto* title = new ui::TextView(QStringLiteral("設定"), look, _appBar);
        title->setObjectName(QStringLiteral("settingsTitle"));
        title->setSingleLine(true);
        title->setAlignment(Qt::AlignCenter);
        bar->addWidget(title, 1);
        // An empty widget as wide as the back button balances the bar. Without it the title would
        // be centred in the space right of the button, about half a button's width off the middle.
        auto* twin = new QWidget(_appBar);
        twin->setFixedSize(_back->sizeHint());
        bar->addWidget(twin, 0, Qt::AlignVCenter);
    }

    _column = new QWidget(this);
    _column->setAutoFillBackground(true);
    QPalette pal = _column->palette();
    pal.setColor(QPalette::Window, Qt::black);
    _column->setPalette(pal);
    auto* columnLayout = new QVBoxLayout(_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    _list = new ui::SettingList(_column);
    columnLayout->addWidget(_list);

    if (tv) {
        ui::TextLook look;
        look.color = ui::argb(0xFFECEDEE);
        _tvTitle = _list->add(new ui::TextView(QStringLiteral("設定"), look));
        _tvTitle->setObjectName(QStringLiteral("settingsTitle"));
        _tvTitle->setSingleLine(true);
        _tvTitle->setAlignment(Qt::AlignCenter);
    } else {
        _list->addSpace(24);
    }

    _tunerHolder = _list->add(new QWidget);
    // _applyMetrics casts this layout back to QHBoxLayout to set the space around the button, so
    // the type here and the cast there must change together.
    auto* holder = new QHBoxLayout(_tunerHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    _tunerButton = new OverallSettingTunerButton(_tunerHolder);
    holder->addWidget(_tunerButton);
    connect(_tunerButton, &QAbstractButton::clicked, this, [self] {
        // Always possible, connected or not.
        if (!self) return;
        // Read at the click, so the new page starts from the state of that moment and not from the
        // one at build time.
        const KrConnectionState state = self->_scope.read(krConnectionStateProvider).value();
        self->_push(
            new SettingTunerConnection(self->_env, state, self->_firmwareFlag, self->_inPinP),
            ui::SettingNextViewButton::kDefaultRouteName);
    });
    if (tv) {
        // The page cannot be visible while its constructor runs, so the focus is requested from
        // the event loop. If the page is still hidden by then, the request is dropped.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->_tunerButton->isVisible())
                    self->_tunerButton->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }

    // The cast needs the Row values to run from 0 to kRowCount - 1 without gaps: i = 3 gives
    // Row::registration and the object name settingsRow3. A new row needs its enumerator, a larger
    // kRowCount, a title in rowTitle and its own block in _refresh.
    for (int i = 0; i < kRowCount; ++i) {
        const auto which = static_cast<Row>(i);
        ui::SettingRowOptions options;
        options.bottomBorder = true;
        options.filledBackground = true;
        auto* row = new ui::SettingNextViewButton(rowTitle(which), {}, options);
        row->setObjectName(QStringLiteral("settingsRow%1").arg(i));
        _rows[static_cast<size_t>(i)] = _list->add(row);
    }

    _list->addSpace(24);
    // _version is still default-constructed here; _loadVersion replaces the text once the event
    // loop runs.
    _versionLine = footText(_version.line(), _list->add(new QWidget));
    _versionLine->setObjectName(QStringLiteral("versionLine"));
    _list->addSpace(8);
    _fontNotice = footText(kFontNotice, _list->add(new QWidget));
    _list->addSpace(8);
    _trendsNotice =
        footText(trendsNoticeText(_env->addresses.trendsNoticeUrl), _list->add(new QWidget));
    _list->addSpace(8);
    _rightsNotice = footText(_env->addresses.rightsNotice, _list->add(new QWidget));
    // The last line takes the focus, so the remote scrolls the list to its end.
    if (tv) _rightsNotice->setFocusPolicy(Qt::StrongFocus);
    _list->addSpace(32);
    _list->addStretch();
    // Comes last because it dereferences the list, the tuner holder and the four foot texts
    // unchecked; just the app bar and the TV title may be null.
    _applyMetrics();
}

ui::SettingNextViewButton* OverallSettingView::row(Row which) const {
    return _rows[static_cast<size_t>(which)];
}

// Also false when the page has no route at all; the help row then ignores its tap.
bool OverallSettingView::_isShown() const {
    Route* r = ui::pageRoute(this);
    return r != nullptr && r->isActive();
}

// Takes over `page`. Callers create it without a parent, so when there is no navigator to receive
// it, it has to be deleted here or it would leak.
void OverallSettingView::_push(QWidget* page, const QString& routeName) {
    Navigator* nav = Navigator::of(this);
    if (nav == nullptr) {
        delete page;
        return;
    }
    nav->push(page, RouteSettings{routeName, {}}, RouteTransition::slide);
}

void OverallSettingView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The pass in the constructor may have run before the page was placed in its window, so the
    // ratio and the theme are looked up again.
    _applyMetrics();
}

void OverallSettingView::_loadVersion() {
    _version = _env->version;
    _versionLine->setText(_version.line());
}

void OverallSettingView::_loadState() {
    _inPinP = miniPlayerFlag(_scope.read(videoInfoProvider).value());
    _refresh();
}

// Asks the first tuner of the list for its registrations, after the page opens and again on return
// from the registration page. Without a tuner it returns early: _own keeps its value and
// _pairingLoads does not move.
void OverallSettingView::_loadPairingInfo() {
    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    if (devices.isEmpty()) return;
    // Goes out with the request and is compared with each entry's uuid below to find this app's
    // own registration.
    const QString id = AppPreferences::instance().getOrCreateId();
    RemoteSetting::Tries tries;
    tries.maxTries = _env->timings.pairingTries;
    tries.delay = _env->timings.pairingRetryDelay;
    // Closing the page ends the wait between two tries.
    tries.stopWith = this;
    QPointer<OverallSettingView> self(this);
    // Tracked apart from the page because the answer is stored in the scope even when the page is
    // gone. The scope can itself be destroyed, or exist but be disposed, hence both tests in the
    // callback.
    QPointer<ProviderScope> scope(&_scope);
    RemoteSetting::updateListWithTries(devices.front(),
                                       std::make_shared<ProviderStateReader>(_scope), id, tries)
        .then([self, scope, id](const std::optional<QList<PairngDevice>>& list) {
            // The list is shared even when the page has gone meanwhile.
            if (list && scope && !scope->isDisposed()) scope->read(pairingListProvider).set(*list);
            if (!self) return;
            // Without a list the last known registration stays. A list that arrived replaces it,
            // and the reset before the search makes sure that an entry no longer listed is
            // forgotten.
            if (list) {
                self->_own.reset();
                for (const PairngDevice& d : *list) {
                    if (d.uuid == id) {
                        self->_own = d;
                        break;
                    }
                }
            }
            // Counted before the refresh and for an answer without a list too. An error goes to
            // the handler below instead, which leaves the rows and the count as they were.
            ++self->_pairingLoads;
            self->_refresh();
        })
        .onError([](std::exception_ptr) {});
}

// Sets up every row afresh from the current values, so it can be called at any time after _build
// and in any order with the loads.
void OverallSettingView::_refresh() {
    const KrConnectionState state = _scope.read(krConnectionStateProvider).value();
    const bool connected = isConnected(state);
    const bool outside = _scope.read(outsideConnectProvider).value();
    const bool anyTuner = !_scope.read(connectedDevicesProvider).value().isEmpty();
    _tunerButton->setConnectionState(state);
    _tunerButton->setFirmwareBadge(_firmwareFlag);

    // The builders and tap handlers outlive this call, so they capture the page weakly and hold
    // the scope and the environment themselves.
    QPointer<OverallSettingView> self(this);
    ProviderScope* scope = &_scope;
    const SettingsEnvPtr env = _env;
    // Looks the list up again at the tap, since the tuner may have left it after the last refresh.
    // With an empty list the builders that use this return null instead of a page.
    auto firstTuner = [scope]() -> std::optional<DiscoveredDevice> {
        const auto devices = scope->read(connectedDevicesProvider).value();
        if (devices.isEmpty()) return std::nullopt;
        return devices.front();
    };
    auto set = [this](Row which, bool enabled, ui::SettingNextView next) {
        ui::SettingNextViewButton* r = row(which);
        // A disabled row has no page to open.
        if (!enabled) next = {};
        r->setRowEnabled(enabled);
        r->setNextView(std::move(next));
    };

    {
        ui::SettingNextView next;
        // An opener supplied in the environment takes precedence and gets the tuner list as it is
        // at the tap; otherwise a pending page with the row's title opens.
        next.pageBuilder = [scope, env]() -> QWidget* {
            const auto tuners = scope->read(connectedDevicesProvider).value();
            if (env->openers.channelSetting) return env->openers.channelSetting(*scope, tuners);
            return pendingSettingsPage(rowTitle(Row::channelDisplay));
        };
        set(Row::channelDisplay, connected, std::move(next));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [env] { return new TunerPlayQualitySetting(env); };
        set(Row::quality, connected, std::move(next));
    }
    {
        // Looks enabled while connected, but opens nothing without a tuner in the list.
        ui::SettingNextView next;
        // anyTuner does not go stale: a change of the tuner list runs _refresh again and replaces
        // the builder.
        if (anyTuner)
            next.pageBuilder = [] { return pendingSettingsPage(rowTitle(Row::recording)); };
        set(Row::recording, connected, std::move(next));
    }
    {
        // Unlike the other tuner rows, this one is also disabled while outsideConnectProvider is
        // true, even when the tuner is connected.
        ui::SettingNextView next;
        if (anyTuner) {
            next.pageBuilder = [env, firstTuner]() -> QWidget* {
                const std::optional<DiscoveredDevice> tuner = firstTuner();
                if (!tuner) return nullptr;
                return new TunerRemoteSetting(env, *tuner);
            };
        }
        next.routeSettings = RouteSettings{QStringLiteral("/tuner_setting"), {}};
        // The registration may have changed there.
        next.onReturn = [self] {
            if (self) self->_loadPairingInfo();
        };
        set(Row::registration, connected && !outside, std::move(next));
        // Without an own registration the expiry is an invalid QDateTime, and the helpers get it
        // as such. Text and colour come from the same remaining time, so they agree with each
        // other; both are as of this refresh and do not count down by themselves.
        const QDateTime expiry = _own ? _own->expiredTime : QDateTime();
        const std::chrono::seconds remaining =
            RemoteSetting::remainingTime(expiry, _env->currentTime());
        row(Row::registration)
            ->setValueText(RemoteSetting::expireDay(remaining, expiry, true),
                           RemoteSetting::expireColor(remaining, expiry, ui::themeOf(this)));
    }
    {
        ui::SettingNextView next;
        if (anyTuner) {
            next.pageBuilder = [self, env, firstTuner]() -> QWidget* {
                const std::optional<DiscoveredDevice> tuner = firstTuner();
                if (!tuner) return nullptr;
                // The flag is read at the tap, so it is right even if the row was set up before
                // _loadState ran. It falls back to false when the page is gone.
                return new TunerSetting(env, *tuner, self && self->_inPinP);
            };
        }
        next.routeSettings = RouteSettings{TunerSetting::kRouteName, {}};
        set(Row::tuner, connected, std::move(next));
    }
    {
        // Needs no tuner, so the row is enabled in every connection state, as is the help row.
        ui::SettingNextView next;
        next.pageBuilder = [self, env]() -> QWidget* {
            return new SettingApplication(env, self && self->_inPinP);
        };
        next.routeSettings = RouteSettings{QStringLiteral("/setting_app"), {}};
        set(Row::app, true, std::move(next));
    }
    {
        ui::SettingNextView next;
        // This row has a tap handler instead of a page builder. The check keeps a late tap from
        // opening the help page when this page is gone or its route is no longer active.
        next.onTap = [self, env] {
            if (!self || !self->_isShown()) return;
            (void)ui::showWebDialog(self, env->addresses.helpUrl,
                                    ui::LaunchMode::externalApplication);
        };
        set(Row::help, true, std::move(next));
    }
}

// Runs at the end of _build, on show and on every resize. It takes each text's existing look and
// exchanges the font alone, so colours and line heights set at build time survive.
void OverallSettingView::_applyMetrics() {
    const double before = _ratio;
    _ratio = ui::sizeRatio(this);
    const double r = _ratio;
    const bool tv = ui::isTv();
    const int top = tv ? 0 : kAppBarHeight;
    if (_appBar != nullptr) _appBar->setGeometry(0, 0, width(), kAppBarHeight);
    // At ratio 1 a page 1280 wide gets a column of 810 starting at x = (1280 - 810) / 2 = 235. A
    // page 600 wide gets the full 600 from x = 0.
    const int w = std::min(width(), static_cast<int>(std::lround(kColumnWidth * r)));
    // The lower bound keeps the height from going negative when the page is lower than the app
    // bar.
    _column->setGeometry((width() - w) / 2, top, w, std::max(0, height() - top));

    const ThemeData& theme = ui::themeOf(this);
    if (_tvTitle != nullptr) {
        ui::TextLook look = _tvTitle->look();
        look.font = ui::styleFont(theme.textTheme.bodyMedium, 26 * r, 400);
        _tvTitle->setLook(look);
        const int margin = qRound(48 * r);
        // The margin counts above and below the line: at ratio 1 a font 35 high gives 35 + 2 * 48
        // = 131.
        _tvTitle->setFixedHeight(QFontMetrics(look.font).height() + 2 * margin);
    }
    auto* holder = static_cast<QHBoxLayout*>(_tunerHolder->layout());
    if (tv) {
        holder->setContentsMargins(0, 0, 0, qRound(48 * r));
    } else {
        holder->setContentsMargins(0, 22, 0, 22);
    }
    // On the desktop the font stays at 12 while the side padding still follows the ratio. At ratio
    // 1.5 the TV edition gets a font of 27 and a padding of 48, the desktop 12 and 24.
    for (ui::TextView* t : {_versionLine, _fontNotice, _trendsNotice, _rightsNotice}) {
        ui::TextLook look = t->look();
        look.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 18 * r : 12, 400);
        t->setLook(look);
        const int pad = qRound((tv ? 32 : 16) * r);
        t->parentWidget()->layout()->setContentsMargins(pad, 0, pad, 0);
    }
    _list->setRatio(tv ? r : 1.0);
    // updateGeometry makes the layouts ask for size hints again. A resize that leaves the ratio
    // unchanged skips this.
    if (before != _ratio) {
        _tunerButton->updateGeometry();
        for (auto* row : _rows) row->updateGeometry();
    }
}

// The page has no layout of its own; the app bar and the column are placed by hand, so each resize
// has to place them again.
void OverallSettingView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _applyMetrics();
}

// The black column and app bar cover the gradient, so it shows beside the column when the page is
// wider than that.
void OverallSettingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::settings

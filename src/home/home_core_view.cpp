/*
 * Builds the home feed as one scrolling column and ties it to the feed engine, the connection
 * state and the player. The constructor creates the engine first, then the card hooks and the
 * context that points to both, then the sections, and starts the engine last. Connection changes
 * go through _updateSections, which shows or hides groups of widgets and replaces the loading
 * overlay. Presses on cards come back through hooks to selectChannel and selectContent, which pass
 * play requests to the handlers in the params.
 */
#include "home/home_core_view.h"

#include "app/global_env.h"
#include "app/themes.h"
#include "connection/connection_providers.h"
#include "core/logger.h"
#include "home/home_live_sections.h"
#include "home/home_section_channel_list.h"
#include "home/home_section_fullcontent.h"
#include "home/home_section_play_ranking.h"
#include "home/home_section_playing_contents.h"
#include "home/home_section_rec_ranking.h"
#include "home/home_section_recently_contents.h"
#include "home/home_section_special.h"
#include "player/dialog_action_ui.h"
#include "player/mini_supervision.h"
#include "store/db/database_service.h"
#include "store/recordings/recording_actions.h"
#include "tuner/tuner_providers.h"
#include "ui/connection_indicators.h"
#include "ui/ui_env.h"
#include "vendor/zeradeve_zudud.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane::home {

QString toString(SectionName name) {
    switch (name) {
        case SectionName::hotTrendLive:
            return QStringLiteral("SectionName.hotTrendLive");
        case SectionName::nowHot:
            return QStringLiteral("SectionName.nowHot");
        case SectionName::bscsNow:
            return QStringLiteral("SectionName.bscsNow");
        case SectionName::special:
            return QStringLiteral("SectionName.special");
        case SectionName::fullContents:
            return QStringLiteral("SectionName.fullContents");
        case SectionName::channelList:
            return QStringLiteral("SectionName.channelList");
    }
    return {};
}

// Keeps the scheme, host and port of the live URL and replaces its path; a query is dropped. A URL
// without a port reports -1, and setting -1 leaves the port out again.
QString liveStreamingUrl(const QString& liveUrl) {
    const QUrl in(liveUrl);
    QUrl out;
    out.setScheme(in.scheme());
    out.setHost(in.host());
    out.setPort(in.port());
    out.setPath(QStringLiteral("/static/default_live/master.m3u8"));
    return out.toString();
}

namespace {

const QString kCategory = QStringLiteral("HomeCoreView");

// Fixed-height spacers and markers. The name matters, because visibleSections reports it.
QWidget* box(const QString& name, int height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}

// The feed's column: it paints the page's background itself, so every part of it that
// changes is drawn afresh over an opaque ground.
class FeedList final : public QWidget {
  public:
    // Qt doesn't clear the background for a widget with this attribute, so paintEvent has to cover
    // the whole exposed area.
    FeedList() { setAttribute(Qt::WA_OpaquePaintEvent); }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // Just the exposed part is filled, but the gradient is built for the full height, so a
        // partly repainted strip matches its surroundings.
        p.fillRect(e->rect(), ui::isTv() ? MyAppTheme::cmnGradientBgFillAtv(height())
                                         : MyAppTheme::cmnGradientBgFillGradation(height()));
    }
};

class Divider final : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("divider"));
        // The line is drawn at the top edge, so the rest of the height is the gap below it.
        setFixedHeight(17);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(0.5);
        p.setPen(MyAppTheme::colorBTWhite(ui::themeOf(this)));
        p.drawLine(16, 0, width(), 0);
    }
};

}  // namespace

HomeCoreView::HomeCoreView(ProviderScope& scope, HomeCoreViewParams params, QWidget* parent)
    : QWidget(parent), _scope(scope), _params(std::move(params)) {
    setObjectName(QStringLiteral("HomeCoreView"));
    Logger::trace(QStringLiteral("home feed created: %1").arg(_params.tunerUrl), kCategory);
    HomeFeedDeps deps;
    deps.scope = &scope;
    deps.clock = _params.clock;
    deps.refreshReservations = _params.refreshReservations;
    _engine = std::make_unique<HomeFeedEngine>(deps, _params.tunerUrl);

    _hooks = _params.cardHooks;
    // The callbacks below can run after the view is destroyed, for example when a dialog is
    // answered late, so they go through this guarded pointer.
    QPointer<HomeCoreView> self(this);
    // This hook replaces whatever the caller supplied, whereas the recording and points hooks
    // below are filled in where the caller left them empty.
    _hooks.onSelectChannel = [self](const QString& liveUrl, const QString& liveId, WaveSource ws,
                                    const QList<QVariantMap>& chList) {
        if (self) self->selectChannel(liveUrl, liveId, ws, chList);
    };
    // Record now and stop, through the store's recording actions over the kit's dialogs.
    auto envFor = [self](QWidget* context) {
        // The overlay's player stops (saving a recording's position) before an action goes on.
        auto ui = std::make_shared<DialogContentActionUi>(
            context, [context = QPointer<QWidget>(context)]() -> Future<void> {
                // The scope is looked up when the action runs. If the card has gone by then, there
                // is nothing to stop and the action goes on at once.
                ProviderScope* scope = context ? ProviderScope::of(context) : nullptr;
                return scope ? stopPinpPlay(*scope) : makeReadyFuture();
            });
        store::ContentActionEnv env;
        env.keepUi(ui);
        env.scope = &self->_scope;
        env.reader = self->_engine->reader();
        env.db = &store::DatabaseService::instance().database();
        return std::make_pair(ui, env);
    };
    if (!_hooks.startRecording) {
        _hooks.startRecording = [self, envFor](const QVariantMap& channel, bool engaged,
                                               QWidget* context, std::function<void(bool)> done) {
            if (!self) return;
            auto [ui, env] = envFor(context);
            // The final callback holds `ui`, which keeps the dialogs alive until the action ends.
            // A failed future is reported to `done` as false.
            store::startRecording(env, channel, self->_engine->tunerUrl(), engaged)
                .subscribe([ui, done](const Future<bool>& f) { done(f.hasValue() && f.value()); });
        };
    }
    if (!_hooks.stopRecording) {
        _hooks.stopRecording = [self, envFor](const dovur::v1::X_ScheduledRecordingItem& item,
                                              QWidget* context, std::function<void(bool)> done) {
            if (!self) return;
            auto [ui, env] = envFor(context);
            // Read before the question is shown, so the stop goes to the tuner that was current at
            // the press even if the feed changes tuner meanwhile.
            const QString address = self->_engine->tunerUrl();
            // Confirm, stop and notice run one after another. A refusal or an unsuccessful stop
            // travels down the chain as false, skips the notice and reaches `done`; true arrives
            // once the notice has completed.
            ui->confirm(QStringLiteral("録画を停止します、よろしいですか？"),
                        QStringLiteral("録画を停止する"), true)
                .then([ui, env, address, item](bool ok) -> Future<bool> {
                    if (!ok) return makeReadyFuture(false);
                    return store::_stopRecordingProgramForItem(env, address, item);
                })
                .then([ui](bool stopped) -> Future<bool> {
                    if (!stopped) return makeReadyFuture(false);
                    return ui->inform(QStringLiteral("録画を停止しました"), QStringLiteral("OK"))
                        .then([] { return true; });
                })
                .subscribe([ui, done](const Future<bool>& f) { done(f.hasValue() && f.value()); });
        };
    }
    // A new like or a recording of a liked programme claims points only while the user is
    // signed in to the points programme.
    if (!_hooks.pointsSignedIn)
        _hooks.pointsSignedIn = [] { return vendor::ZeradeveZudud::didActivateTallymo(); };
    // The context holds the address of the _hooks member, not a copy, so _hooks has to stay in
    // place while the sections use it.
    LiveCardContext ctx{&scope, &_engine->clock(), &_hooks, _engine->tunerUrl()};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent through the palette, not a style sheet: a style sheet over the cards would
    // repaint the palettes of everything under it (the action menus' labels among them).
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    _content = new FeedList;
    _content->setObjectName(QStringLiteral("homeFeedList"));
    auto* list = new QVBoxLayout(_content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    auto* landing = box(QStringLiteral("landingFocusHolder"), 0, _content);
    list->addWidget(landing);
    _top = new HomeSectionHotTrendLive(ctx, _content);
    list->addWidget(_top);
    // A marker of zero height right below the first section; _updateRankingVisible uses its
    // position to tell how far the feed is scrolled.
    _anchor = box(QStringLiteral("anchor"), 0, _content);
    list->addWidget(_anchor);
    _nowHot = new HomeSectionLiveRow(ctx, false, _content);
    list->addWidget(_nowHot);
    _bscs = new HomeSectionLiveRow(ctx, true, _content);
    list->addWidget(_bscs);
    // Adds a widget to the column and to the group that stays hidden during the initial
    // connection. The order of these calls is the order on screen.
    auto after = [&](QWidget* w) {
        list->addWidget(w);
        _afterFirstConnection << w;
        return w;
    };
    // These widgets join both groups, and _updateSections relies on that when it sets the stricter
    // condition second.
    auto connected = [&](QWidget* w) {
        after(w);
        _connectedOnly << w;
        return w;
    };
    after(box(QStringLiteral("gap"), 30, _content));
    _special = new HomeSectionSpecial(
        ctx,
        [self] {
            // The target section is created after this one, so it is looked up when the callback
            // runs rather than captured here.
            if (self) self->focusNextTargetFromSpecial();
        },
        _content);
    after(_special);
    after(box(QStringLiteral("gap"), 30, _content));
    _recRanking = new HomeSectionRecRanking(ctx, _content);
    after(_recRanking);
    _playRanking = new HomeSectionPlayRanking(ctx, _content);
    after(_playRanking);
    connected(new Divider(_content));
    // The recording rows and the genre grid play through the feed's content selection.
    HomeSectionContentRow::Params rowParams;
    rowParams.scope = &scope;
    rowParams.tunerUrl = _engine->tunerUrl();
    rowParams.onSelectContent = [self](const PlayRequest& r) {
        if (self) self->selectContent(r);
    };
    _recently = new HomeSectionRecentlyContents(rowParams, _content);
    connected(_recently);
    _playing = new HomeSectionPlayingContents(rowParams, _content);
    connected(_playing);
    _fullContents = new HomeSectionFullContents({&scope, rowParams.onSelectContent}, _content);
    connected(_fullContents);
    _channelList = new HomeSectionChannelList(ctx, _content);
    connected(_channelList);
    after(box(QStringLiteral("endSpacer"), 80, _content));
    // Takes up the spare height when hidden sections leave the column shorter than the viewport,
    // so the visible ones stay at the top.
    list->addStretch();
    _scroll->setWidget(_content);

    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (_params.onScroll) _params.onScroll(v);
        _updateRankingVisible();
    });
    connect(&scope.read(krConnectionStateProvider), &NotifierBase::changed, this,
            [this] { _updateSections(); });
    connect(&scope.read(connectingTunerStateProvider), &NotifierBase::changed, this,
            [this] { _updateSections(); });
    // The live sections got the tuner URL by value when they were built, so a rebuild has to hand
    // them the engine's current one.
    connect(_engine.get(), &HomeFeedEngine::rebuildRequested, this, [this] {
        for (auto* s : findChildren<LiveSectionBase*>()) s->setTunerUrl(_engine->tunerUrl());
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &HomeCoreView::_onApplicationState);
    // Sets the visibility for the present state, since the connections above report later changes
    // only.
    _updateSections();
    _engine->start();
    // Queued, because the anchor has no meaningful position until the layout has run and the view
    // is shown.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->_updateRankingVisible();
        },
        Qt::QueuedConnection);
}

// The destructor's body runs before the members and child widgets are destroyed, so the engine is
// disposed while the sections still exist.
HomeCoreView::~HomeCoreView() { _engine->dispose(); }

void HomeCoreView::selectChannel(const QString& liveUrl, const QString& liveId, WaveSource ws,
                                 const QList<QVariantMap>& chList) {
    OpenPlayerRequest r;
    r.isLive = true;
    r.url = liveUrl;
    r.urlList = chList;
    r.streamingUrl = liveStreamingUrl(liveUrl);
    r.liveId = liveId;
    r.waveSource = ws;
    Logger::trace(QStringLiteral("play live: %1").arg(liveId), kCategory);
    if (_params.onPlayLive) _params.onPlayLive(r);
}

void HomeCoreView::selectContent(const PlayRequest& request) {
    Logger::trace(QStringLiteral("play content: %1").arg(request.keyId.value_or(QString())),
                  kCategory);
    if (_params.onPlayContent) _params.onPlayContent(toOpenPlayerRequest(request));
}

// Focuses the first widget inside the recording ranking that is shown, accepts Tab focus and isn't
// a scroll arrow. Returns false and leaves the focus alone when the section is hidden, as during
// the initial connection, or has no such widget.
bool HomeCoreView::focusNextTargetFromSpecial() {
    if (!_recRanking || _recRanking->isHidden()) return false;
    for (QWidget* w : _recRanking->findChildren<QWidget*>()) {
        if (w->isVisibleTo(_recRanking) && (w->focusPolicy() & Qt::TabFocus) &&
            w->objectName() != QLatin1String("ScrollArrowButton")) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void HomeCoreView::_updateSections() {
    const KrConnectionState state = _scope.read(krConnectionStateProvider).value();
    const ConnectingTunerState progress = _scope.read(connectingTunerStateProvider).value();
    const bool first = progress == ConnectingTunerState::initialConnection;
    const bool isConn = isConnected(state);
    for (QWidget* w : _afterFirstConnection) w->setVisible(!first);
    // Comes after the loop above because these widgets are in both lists. During a retry without a
    // connection, for example, the rankings show while the recording rows stay hidden; in the
    // initial connection both groups are hidden.
    for (QWidget* w : _connectedOnly) w->setVisible(!first && isConn);
    // Deleted later rather than at once, as this may run while the old overlay is still handling
    // an event.
    if (_overlay) _overlay->deleteLater();
    _overlay = nullptr;
    _overlayRetry = false;
    Logger::trace(QStringLiteral("sections for %1, progress %2")
                      .arg(toString(state))
                      .arg(static_cast<int>(progress)),
                  kCategory);
    if (progress == ConnectingTunerState::retryConnection) {
        _overlay = ui::retryConnectionLoadingIcon(this, 116, this);
        _overlayRetry = true;
    } else if (first) {
        _overlay = ui::initialConnetionLoadingIcon(this, this);
    }
    if (_overlay) {
        // The overlay belongs to no layout and may be created after the view is already visible,
        // so it needs its size, an explicit show and a raise above the feed.
        _overlay->setGeometry(rect());
        _overlay->show();
        _overlay->raise();
    }
}

void HomeCoreView::_updateRankingVisible() {
    // While the anchor isn't on screen its position says nothing, so the provider keeps its last
    // value.
    if (!_anchor || !_anchor->isVisible() || !window()) return;
    const int y = _anchor->mapTo(window(), QPoint(0, 0)).y();
    // An anchor 120 pixels below the window's top gives true; at 0, or at -40 after scrolling past
    // it, the result is false.
    const bool visible = y > 0;
    auto& provider = _scope.read(homeRankingVisibleProvider);
    // Scrolling calls this for each new position; writing on a change alone spares the provider's
    // listeners.
    if (provider.value() != visible) provider.set(visible);
}

// The inactive state does neither, so the feed keeps running when the window merely loses focus.
void HomeCoreView::_onApplicationState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        _engine->resume();
    else if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden)
        _engine->pause();
}

// Tests each child's own hidden flag, so the answer is usable before the window is shown. Names
// come in creation order and include spacers, so "gap" can occur twice.
QStringList HomeCoreView::visibleSections() const {
    QStringList out;
    for (QObject* o : _content->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isHidden()) out << w->objectName();
    }
    return out;
}

void HomeCoreView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::isTv() ? MyAppTheme::cmnGradientBgFillAtv(height())
                                  : MyAppTheme::cmnGradientBgFillGradation(height()));
}

void HomeCoreView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // No layout resizes the overlay, so it has to follow the view here.
    if (_overlay) _overlay->setGeometry(rect());
}

}  // namespace korvane::home

/*
 * Turns the lists of one selected wave into panels laid out in a grid whose columns follow the
 * window's width. A wave press, a change of the selected wave's lists and a completed guide load
 * lead to rebuild, which has buildShowChannels compute the channels, matches them to panels by
 * position and lays out the grid; a resize repeats just the layout. A press on a panel goes
 * through _onPanel, which looks up the programme on air again and passes the channel to play to
 * the hooks. _shown is both what the panels display and the list handed over with a selection.
 */
#include "home/home_section_channel_list.h"

#include "app/themes.h"
#include "core/logger.h"
#include "home/channel_panel_widget.h"
#include "home/range_item_widget.h"
#include "playback/on_air_event.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_helper.h"
#include "store/store_providers.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::home {

namespace {

const QString kTag = QStringLiteral("channel_list");

qint64 intOf(const QVariantMap& m, const char* key) {
    bool ok = false;
    const qint64 v = m.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? v : 0;
}

// The key is filled by position and its parts are all integers, so a swapped order would still
// compile and look up the wrong service. A missing or unreadable id becomes 0.
OnAirKey onAirKeyOf(const QVariantMap& m) {
    return {intOf(m, "network_id"), intOf(m, "service_id"), intOf(m, "ts_id")};
}

double panelWidth(const QWidget* w) { return ui::isTv() ? 186 * ui::sizeRatio(w) : 112; }
double panelHeight(const QWidget* w) { return ui::isTv() ? 104 * ui::sizeRatio(w) : 64; }

}  // namespace

// Each panel counts with an 8 gap, after 8 off the window: 1000 wide with panels of 112 gives 992
// / 120 = 8.26, so 8 columns. The result divides and wraps positions in _layoutGrid, so it must
// not be 0.
int channelGridColumns(int windowWidth, double panelWidth) {
    // A window narrower than one panel still shows them, one per row.
    const int n = static_cast<int>(std::floor((windowWidth - 8) / (panelWidth + 8)));
    return std::max(1, n);
}

// Siblings are added before the filter, so a sibling whose programme is carried from elsewhere is
// dropped as well. With an empty onAir, or no guide entry for a channel, the channel stays.
QList<QVariantMap> buildShowChannels(const QList<QVariantMap>& appList,
                                     const QList<QVariantMap>& tunerList, WaveSource wave,
                                     const OnAirLookup& onAir) {
    QList<QVariantMap> shown = store::withBroadcasterSiblings(appList, tunerList);
    // Carried from another service: that service's panel shows it.
    shown.removeIf([&](const QVariantMap& m) {
        const auto entry = onAir ? onAir(m) : std::nullopt;
        return entry && entry->epgBase && entry->epgBase->referServiceId != 0;
    });
    store::sortChannelsForWave(shown, wave);
    return shown;
}

HomeSectionChannelList::HomeSectionChannelList(LiveCardContext context, QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)) {
    setObjectName(QStringLiteral("HomeSectionChannelList"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 0, 16);
    col->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("チャンネルリスト"), this);
    title->setObjectName(QStringLiteral("channelListTitle"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    title->setContentsMargins(10, 0, 0, 0);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, MyAppTheme::colorBTWhite(ui::themeOf(parent)));
    title->setPalette(pal);
    col->addWidget(title);
    auto* selector = new QWidget(this);
    selector->setObjectName(QStringLiteral("chSelector"));
    auto* sl = new QHBoxLayout(selector);
    sl->setContentsMargins(0, 4, 0, 4);
    sl->setSpacing(0);
    const auto label = [](int v) {
        switch (static_cast<WaveSource>(v)) {
            case WaveSource::BS:
                return QStringLiteral("BS");
            case WaveSource::CS:
                return QStringLiteral("CS");
            default:
                return QStringLiteral("地上");
        }
    };
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        auto* b = new RangeItemWidget(
            static_cast<int>(w), w == _wave, label,
            [this](int v) { onTypeChanged(static_cast<WaveSource>(v)); }, selector);
        b->setContentsMargins(0, 10, 0, 10);
        sl->addWidget(b);
        _waves << b;
    }
    sl->addStretch();
    col->addWidget(selector);
    _grid = new QWidget(this);
    _grid->setObjectName(QStringLiteral("channelGrid"));
    col->addWidget(_grid);

    // What the list depends on: every wave's lists (the selected one is read) and the
    // guide, whose new events may carry a channel's programme from another service.
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        // These connections are made once for each wave and compare with _wave when the signal
        // arrives, so a wave press needs no reconnecting. Changes of a wave that is not selected
        // are skipped, as onTypeChanged reads its lists afresh.
        connect(&_ctx.scope->read(getChannelListProvider(w)), &NotifierBase::changed, this,
                [this, w] {
                    if (w == _wave) rebuild();
                });
        connect(&_ctx.scope->read(getKRChannelListProvider(w)), &NotifierBase::changed, this,
                [this, w] {
                    if (w == _wave) rebuild();
                });
    }
    connect(&_ctx.scope->read(epgEventServiceProvider).loadEpgState(),
            &store::LoadEpgStateNotifier::changed, this, [this](store::LoadEpgState s) {
                if (s == store::LoadEpgState::completed) rebuild();
            });
    rebuild();
}

// _wave has to change before rebuild, which picks the providers by it. Pressing the selected wave
// again is not filtered out: the list is computed once more and the panels stay if it is equal.
void HomeSectionChannelList::onTypeChanged(WaveSource wave) {
    _wave = wave;
    for (auto* b : std::as_const(_waves)) b->setSelected(b->value() == static_cast<int>(wave));
    rebuild();
}

void HomeSectionChannelList::rebuild() {
    ++_builds;
    auto& onAir = _ctx.scope->read(onAirEventProvider);
    QList<QVariantMap> shown =
        buildShowChannels(_ctx.scope->read(getChannelListProvider(_wave)).value(),
                          _ctx.scope->read(getKRChannelListProvider(_wave)).value(), _wave,
                          [&onAir](const QVariantMap& m) { return onAir.read(onAirKeyOf(m)); });
    // Equal maps in equal order leave the panels and the layout untouched. The panel count is
    // compared too, so that an equal list is not skipped while panels are missing.
    const bool samePanels = shown == _shown && _panels.size() == shown.size();
    _shown = std::move(shown);
    if (samePanels) return;
    // Panels are kept by position; a panel of another service refreshes its texts.
    for (int i = 0; i < _shown.size(); ++i) {
        if (i < _panels.size()) {
            _panels[i]->setChannel(_shown[i]);
            continue;
        }
        auto* p = new ChannelPanelWidget(
            _shown[i], [this](const QVariantMap& m) { _onPanel(m); }, _grid);
        // A child created after its parent was shown stays hidden until it is shown itself.
        p->show();
        _panels << p;
    }
    // Surplus panels go from the end, which keeps the position of each remaining panel equal to
    // its index in _shown. They are hidden at once because deleteLater acts only when control is
    // back in the event loop.
    while (_panels.size() > _shown.size()) {
        auto* p = _panels.takeLast();
        p->hide();
        p->deleteLater();
    }
    _layoutGrid();
}

// The guide is read at the moment of the press, since the programme may have changed after the
// list was built. The lists of the three waves are handed over, not just the selected one's. refer
// stays empty only when the guide has no entry or no base for the channel; a stored 0 is passed on
// as 0.
void HomeSectionChannelList::_onPanel(const QVariantMap& channel) {
    const auto entry = _ctx.scope->read(onAirEventProvider).read(onAirKeyOf(channel));
    std::optional<qint64> refer;
    if (entry && entry->epgBase) refer = entry->epgBase->referServiceId;
    const store::ChannelLists lists{
        _ctx.scope->read(getChannelListProvider(WaveSource::TR)).value(),
        _ctx.scope->read(getChannelListProvider(WaveSource::BS)).value(),
        _ctx.scope->read(getChannelListProvider(WaveSource::CS)).value()};
    const QVariantMap target = store::findSharedService(lists, channel, refer);
    Logger::trace(QStringLiteral("channel panel: %1").arg(target.value("key").toString()), kTag);
    if (_ctx.hooks && _ctx.hooks->onSelectChannel)
        _ctx.hooks->onSelectChannel(target.value(QStringLiteral("target_uri")).toString(),
                                    target.value(QStringLiteral("key")).toString(), _wave, _shown);
}

void HomeSectionChannelList::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _layoutGrid();
}

// The window's width sets the column count, while the section's own width sets the cell size, with
// the height in the panel's proportions. With 8 columns, panels of 112 by 64 and a section 1000
// wide, the row is 976, a cell (976 - 56) / 8 = 115 wide and about 65.7 high. 17 panels take (17 +
// 7) / 8 = 3 rows, so the grid is 213 high.
void HomeSectionChannelList::_layoutGrid() {
    const double w = panelWidth(this);
    const double hc = panelHeight(this);
    const int windowWidth = window() ? window()->width() : width();
    _columns = channelGridColumns(windowWidth, w);
    // 16 is the layout's left margin and 8 a gap at the right. The lower bounds keep the cell size
    // positive while the section is still narrower than that.
    const int rowWidth = std::max(1, width() - 16 - 8);
    const double cellW = std::max(1.0, (rowWidth - (_columns - 1) * 8.0) / _columns);
    const double cellH = cellW * hc / w;
    for (int i = 0; i < _panels.size(); ++i) {
        const int r = i / _columns;
        const int c = i % _columns;
        _panels[i]->setGeometry(qRound(c * (cellW + 8)), qRound(r * (cellH + 8)), qRound(cellW),
                                qRound(cellH));
    }
    const int rows = static_cast<int>((_panels.size() + _columns - 1) / _columns);
    const int h = rows == 0 ? 0 : qRound(rows * cellH + (rows - 1) * 8.0);
    if (_grid->minimumHeight() != h) _grid->setFixedHeight(h);
}

}  // namespace korvane::home

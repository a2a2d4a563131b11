/*
 * Shows one live channel of the search results, painting from members that cache what the shared
 * providers hold. _refresh recomputes the channel map, the recording, its overlaps and the viewer
 * count, at construction and whenever the one-touch item or the reservation list changes. Likes
 * take a separate path: _refreshLikes builds the programme's key, and a listener then follows that
 * one entry. state() condenses the cached members for both menus, and runOption carries out the
 * chosen entry, refreshing again once a recording action has finished.
 */
#include "search/channel_row_tile.h"

#include "app/themes.h"
#include "core/logger.h"
#include "playback/on_air_event.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/reservations_providers.h"
#include "reservations/reserve_list_helper.h"
#include "reservations/reserve_list_view.h"
#include "search/search_row_helpers.h"
#include "store/channels/home_live_channel_list.h"
#include "store/recordings/content_library.h"
#include "store/store_providers.h"
#include "ui/icons.h"
#include "ui/like_count_badge.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>
#include <QUrl>

namespace korvane::search {

using dovur::v1::X_ScheduledRecordingItem;
using ui::PopupMenuOption;

namespace {

const QString kCategory = QStringLiteral("SearchScreen");

// 2 is BS and 3 is CS; any other value, including the 0 that a missing "source" converts to,
// counts as terrestrial.
WaveSource waveOf(qint64 source) {
    return source == 2 ? WaveSource::BS : source == 3 ? WaveSource::CS : WaveSource::TR;
}

// Network id 4 belongs to BS, 6 and 7 to CS, and the rest to terrestrial. The viewer lookup needs
// this because it matches ranking rows by wave and service id, not by network id.
bool waveFits(WaveSource wave, qint64 networkId) {
    switch (wave) {
        case WaveSource::TR:
            return networkId != 4 && networkId != 6 && networkId != 7;
        case WaveSource::BS:
            return networkId == 4;
        case WaveSource::CS:
            return networkId == 6 || networkId == 7;
    }
    return false;
}

// All three ids have to agree; _refresh matches the channel lists by the same triple.
bool sameService(const X_ScheduledRecordingItem& item, const store::Channel& c) {
    return item.networkid() == c.network_id && item.tsid() == c.ts_id &&
           item.serviceid() == c.service_id;
}

}  // namespace

ChannelRowTile::ChannelRowTile(std::shared_ptr<const SearchRowContext> ctx, store::Channel channel,
                               QWidget* parent)
    : SearchRowTile(std::move(ctx), parent), _channel(std::move(channel)) {
    setObjectName(QStringLiteral("channelResultRow"));
    auto& s = scope();
    // Passing this as the receiver ends these connections with the tile, so the lambdas cannot run
    // on a destroyed row.
    connect(&s.read(oneRecordItemProvider), &NotifierBase::changed, this, [this] { _refresh(); });
    connect(&s.read(reservations::filteredReserveListProvider), &NotifierBase::changed, this,
            [this] { _refresh(); });
    connect(&s.read(programLikesProvider), &NotifierBase::changed, this, [this] {
        // Only this programme's entry redraws the row.
        if (!_likes || !_likes->stateKey) return;
        const auto& all = scope().read(programLikesProvider).value();
        std::optional<QVariantMap> entry;
        if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd()) entry = *it;
        // Comparing the optionals also catches an entry that appears or disappears: none against a
        // value repaints, none against none returns here.
        if (entry == _likesEntry) return;
        _likesEntry = entry;
        update();
    });
    // This order is needed: _refreshLikes starts its programme from the _map that _refresh looks
    // up.
    _refresh();
    _refreshLikes();
}

ChannelRowTile::~ChannelRowTile() = default;

void ChannelRowTile::_refresh() {
    auto& s = scope();
    // The channel's map, as the channel lists hold it now.
    _map.reset();
    // The first match wins, in the order TR, BS, CS. The inner break leaves one wave's list only,
    // so the check after it ends the outer loop.
    for (const WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS}) {
        for (const QVariantMap& m : s.read(getChannelListProvider(w)).value()) {
            if (m.value(QStringLiteral("network_id")).toLongLong() == _channel.network_id &&
                m.value(QStringLiteral("ts_id")).toLongLong() == _channel.ts_id &&
                m.value(QStringLiteral("service_id")).toLongLong() == _channel.service_id) {
                _map = m;
                break;
            }
        }
        if (_map) break;
    }
    // The recording in progress: the one-touch item, else a running reservation.
    _item = s.read(oneRecordItemProvider).value();
    const auto& reserved = s.read(reservations::filteredReserveListProvider).value();
    // Reservations are searched only when there is no one-touch item, which therefore takes
    // precedence. Either way _item may belong to another channel.
    if (!_item) {
        for (const X_ScheduledRecordingItem& r : reserved) {
            if (reservations::isRecordingNow(r)) {
                _item = r;
                break;
            }
        }
    }
    // An item on any channel blocks a new recording, even a one-touch item that isRecordingNow
    // would reject. _recordingHere is narrower: same service, and recording now.
    _canRecord = !_item.has_value();
    _recordingHere = _item && sameService(*_item, _channel) && reservations::isRecordingNow(*_item);
    _overlaps.clear();
    if (_recordingHere)
        _overlaps = reservations::findOverlappingItemsSimple(*_item, reserved, now());
    // The live viewers of the last search's ranking.
    _viewers = -1;
    if (context().liveRankings) {
        for (const RankingInfo& row : context().liveRankings()) {
            if (waveFits(store::rankingWaveSource(row), _channel.network_id) &&
                store::rankingServiceId(row) == _channel.service_id) {
                _viewers = row.value(QStringLiteral("count")).toLongLong();
                break;
            }
        }
    }
    // The constructor's refresh runs before the row is visible, so pulsing does not start there;
    // showEvent starts it.
    setPulsing(_recordingHere && isVisible());
    update();
}

void ChannelRowTile::_refreshLikes() {
    // The programme's like key: the guide's event on air, else the channel's own present event
    // (as the home cards key it); without either the programme has no key.
    QVariantMap programme = _map.value_or(QVariantMap{});
    // The search result's own ids overwrite those of the channel map, and supply them when no map
    // was found.
    programme.insert(QStringLiteral("service_id"), _channel.service_id);
    programme.insert(QStringLiteral("network_id"), _channel.network_id);
    programme.insert(QStringLiteral("ts_id"), _channel.ts_id);
    programme.insert(QStringLiteral("source"), _channel.source);
    if (_channel.start_time.isValid())
        programme.insert(QStringLiteral("start_time"), _channel.start_time);
    if (!_channel.origin.title.isEmpty())
        programme.insert(QStringLiteral("title"), _channel.origin.title);
    // An event_id copied from the channel map is dropped, so that the guide's on-air event is the
    // one source for this field. Without that event the field stays absent and the key rests on
    // the remaining fields.
    programme.remove(QStringLiteral("event_id"));
    const auto onAir = scope()
                           .read(onAirEventProvider)
                           .read({_channel.network_id, _channel.service_id, _channel.ts_id});
    if (onAir && onAir->eventId > 0) programme.insert(QStringLiteral("event_id"), onAir->eventId);
    _likes.reset();
    _likesEntry.reset();
    // Both members were reset above, so returning here leaves the row without a key: likeKey()
    // gives none and state().liked stays unset.
    if (vendor::liveChannelLikesProgramme(programme).eventId <= 0 || !_channel.start_time.isValid())
        return;
    _likes = std::make_unique<vendor::ProgramLikesLiveChannel>(programme);
    _likes->logTag = kCategory;
    _likes->stateKey = vendor::liveChannelLikesProgramme(programme).stateKey();
    // Picks up an entry that is already in the provider, which spares showEvent a fetch.
    const auto& all = scope().read(programLikesProvider).value();
    if (const auto it = all.constFind(*_likes->stateKey); it != all.constEnd()) _likesEntry = *it;
}

// A row that already has its entry does not ask again when it is shown another time.
void ChannelRowTile::showEvent(QShowEvent* e) {
    SearchRowTile::showEvent(e);
    setPulsing(_recordingHere);
    // Likes are asked only for the rows a person sees.
    if (_likes && !_likesEntry) _likes->fetchProgramLikes(scope());
}

std::optional<QString> ChannelRowTile::likeKey() const {
    if (!_likes) return std::nullopt;
    return _likes->stateKey;
}

ChannelRowState ChannelRowTile::state() const {
    ChannelRowState s;
    // liked has three states: unset without a key, false when the entry is missing or not liked,
    // and true when it is liked.
    if (_likes) s.liked = _likesEntry && _likesEntry->value(QStringLiteral("liked")).toBool();
    s.recordingHere = _recordingHere;
    s.canRecord = _canRecord;
    s.hasOverlaps = !_overlaps.isEmpty();
    s.hasChannelMap = _map.has_value();
    return s;
}

RowMenu ChannelRowTile::popupMenu() const { return channelRowPopupMenu(state()); }
RowMenu ChannelRowTile::actionMenu() const { return channelRowActionMenu(state()); }

QString ChannelRowTile::viewerText() const {
    return _viewers >= 0 ? QStringLiteral("%1 viewer").arg(_viewers) : QString();
}

QString ChannelRowTile::dateText() const {
    return formatStartAndEndDateTime(_channel.start_time, _channel.end_time);
}

QString ChannelRowTile::genreText() const {
    return store::genreCategoryToString(store::genreCodeToCategory(int(_channel.genreMain)));
}

// Builds the player request from the channel's target_uri. The stream address keeps its scheme,
// host and port and gets the fixed playlist path; r.url keeps the original text. Without a port
// QUrl reports -1, and setting -1 leaves the port unset again.
std::optional<OpenPlayerRequest> ChannelRowTile::liveRequest() const {
    if (!_map) return std::nullopt;
    const QUrl target(_map->value(QStringLiteral("target_uri")).toString());
    // A missing target_uri becomes an empty, invalid QUrl. A relative path can parse as valid,
    // which is why the host is checked too.
    if (!target.isValid() || target.host().isEmpty()) return std::nullopt;
    QUrl live;
    live.setScheme(target.scheme());
    live.setHost(target.host());
    live.setPort(target.port());
    live.setPath(QStringLiteral("/static/default_live/master.m3u8"));
    OpenPlayerRequest r;
    r.isLive = true;
    r.urlList = {*_map};
    r.url = _map->value(QStringLiteral("target_uri")).toString();
    r.liveId = _map->value(QStringLiteral("key")).toString();
    r.streamingUrl = live.toString();
    r.waveSource = waveOf(_map->value(QStringLiteral("source")).toLongLong());
    return r;
}

void ChannelRowTile::tapped() {
    if (_map) showLiveProgramDetails(scope(), this, *_map);
}

void ChannelRowTile::runOption(PopupMenuOption option) {
    auto& s = scope();
    // The recording dialogs finish later, when new results may have removed this row; their
    // continuations check self before refreshing.
    QPointer<ChannelRowTile> self(this);
    const bool points = s.read(reservations::reservationPointsProvider).didActivateTallymo();
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            if (!_likes) {
                Logger::e(
                    QStringLiteral("[SearchScreen] fail send LikeProgram ") + _channel.origin.title,
                    kCategory);
                return;
            }
            // Sets the starting point of the toggle from the cached entry, so it begins from the
            // state the row holds now. No entry counts as not liked.
            _likes->liked = state().liked.value_or(false);
            (void)_likes->toggleLike(points, 5, QPointer<QObject>(this), s, _recordingHere);
            return;
        case PopupMenuOption::showLive:
            if (const auto r = liveRequest(); r && context().openPlayer) context().openPlayer(*r);
            return;
        case PopupMenuOption::startRecording:
            // Checked again although the menu is built from the same state: a provider change can
            // refresh the row while the menu is open.
            if (!_map || !_canRecord) return;
            reservations::recordNowWithDialogs(this, s, *_map, context().tunerUrl,
                                               state().liked.value_or(false) && points)
                .then(this, [self](bool) {
                    if (self) self->_refresh();
                });
            return;
        case PopupMenuOption::stopRecording:
            // An item with an id below 1 gives nothing to stop.
            if (!_item || _item->id() < 1) return;
            reservations::stopRecordingWithDialogs(this, s, *_item, context().tunerUrl)
                .then(this, [self](bool) {
                    if (self) self->_refresh();
                });
            return;
        case PopupMenuOption::checkOverlapped:
            // Opens the list at the recording itself, the item that _overlaps was computed
            // against.
            if (_item)
                (void)reservations::openReserveListPage(this, s, context().tunerUrl, _item->id());
            return;
        case PopupMenuOption::showProgramDetails:
            tapped();
            return;
        default:
            return;
    }
}

void ChannelRowTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFrame(p);
    const ThemeData& theme = ui::themeOf(this);
    const double r = ratio();
    const double left = 16 * r;
    const double right = contentRight();
    const double icon = 20 * r;
    QFont titleFont = font();
    titleFont.setPixelSize(qRound((tv() ? 28 : 15) * r));
    titleFont.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(qRound((tv() ? 22 : 12) * r));
    const QFontMetricsF tfm(titleFont), sfm(small);
    const double gap = (tv() ? 12 : 6) * r;
    // Three lines and two gaps, centred in the row. On the desktop at ratio 1, text heights of 20
    // and 16 give 20 + 6 + 16 + 6 + 16 = 64, so a row 80 high starts at y = 8. The last 16 is
    // reserved even when the third line is empty, which keeps the title from moving when a mark or
    // badge appears.
    const double blockH = tfm.height() + gap + sfm.height() + gap + 16 * r;
    double y = (height() - blockH) / 2;

    // Title line: the recording dot or the live mark, then the title.
    const QRectF iconBox(left, y + (tfm.height() - icon) / 2, icon, icon);
    // The dot is centred in the same box as the live mark, so the title keeps its place when a
    // recording starts or ends.
    if (_recordingHere) {
        QColor red(0xE8, 0x47, 0x3F);
        red.setAlphaF(pulse());
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(iconBox.center(), 5 * r, 5 * r);
    } else {
        drawAsset(p, QStringLiteral("assets/icons/status_icons=Live.svg"), iconBox);
    }
    // At ratio 1 the title starts at 16 + 20 + 2 = 38. The lower lines align with it on the
    // desktop, but on the TV they start at 16, below the icon.
    const double textLeft = left + icon + 2 * r;
    p.setFont(titleFont);
    p.setPen(MyAppTheme::colorBTWhite(theme));
    p.drawText(QRectF(textLeft, y, right - textLeft, tfm.height()), Qt::AlignVCenter,
               tfm.elidedText(_channel.title, Qt::ElideRight, right - textLeft));
    y += tfm.height() + gap;

    // Second line: times, genre, viewers.
    const double indent = tv() ? left : textLeft;
    p.setFont(small);
    p.setPen(MyAppTheme::colorTextGrey(theme));
    QString line = dateText() + QStringLiteral("     ") + genreText();
    if (_viewers >= 0) line += QStringLiteral("   ") + viewerText();
    p.drawText(QRectF(indent, y, right - indent, sfm.height()), Qt::AlignVCenter,
               sfm.elidedText(line, Qt::ElideRight, right - indent));
    y += sfm.height() + gap;

    // Third line: the overlap mark and the like badge.
    double x = indent;
    if (!_overlaps.isEmpty()) {
        drawAsset(p, QStringLiteral("assets/icons/icon_yoyaku_overlap.svg"),
                  QRectF(x, y, 17 * r, 16 * r));
        // The badge moves right by the mark's width and a gap, 25 at ratio 1; without overlaps it
        // starts at the indent.
        x += 17 * r + 8 * r;
    }
    // A row with a key but no entry yet draws no badge, so an unknown count is not displayed as
    // zero.
    if (_likes && _likesEntry) {
        ui::LikeCountBadge::paint(p, QPointF(x, y), ui::LikeBadgeStyle::compact(theme),
                                  ui::LikeBadgeState::fromEntry(_likesEntry), font());
    }
}

}  // namespace korvane::search

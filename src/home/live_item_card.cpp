/*
 * Shows one live programme, taken from a channel map or, failing that, from a ranking row, and
 * turns presses and menu choices into calls on the hooks of its context. New inputs and changes in
 * the shared thumbnail and recording stores refresh the cached picture and the two recording
 * flags; a change in the likes store only repaints. Painting reads those cached members and asks
 * the scope anew for likes, live words and names. The flags and the picture depend on the ids of
 * the current inputs, so both are refreshed after the inputs are replaced.
 */
#include "home/live_item_card.h"

#include "app/themes.h"
#include "core/logger.h"
#include "store/recordings/content_format.h"
#include "store/store_providers.h"
#include "tuner/live_thumbnail.h"
#include "tuner/tuner_providers.h"
#include "ui/active_menu.h"
#include "ui/card_action_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/external_information.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <QTimeZone>

namespace korvane::home {

using namespace dovur::v1;
using ui::PopupMenuOption;

namespace {

const QString kTag = QStringLiteral("hot_trend_live");

// A missing key and a value that doesn't convert to a number both give the fallback, so callers
// can't tell either from a stored value equal to it.
qint64 intOf(const QVariantMap& m, const char* key, qint64 fallback = 0) {
    bool ok = false;
    const qint64 v = m.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? v : fallback;
}

// A missing source counts as 1, and 1 as well as any number other than 2 and 3 ends up as TR.
WaveSource waveOfSource(const QVariantMap& m) {
    switch (intOf(m, "source", 1)) {
        case 2:
            return WaveSource::BS;
        case 3:
            return WaveSource::CS;
        default:
            return WaveSource::TR;
    }
}

// Prefers the present event id inside the attached stream message; the map's own "event_id" counts
// only when "origin" holds no such message. With neither the result is 0.
quint32 presentEventOf(const QVariantMap& channel) {
    const QVariant o = channel.value(QStringLiteral("origin"));
    if (o.canConvert<VideoBroadcastProp>())
        return o.value<VideoBroadcastProp>().stream().krpresenteventid();
    return static_cast<quint32>(intOf(channel, "event_id"));
}

// The new inputs `b` choose what is compared: with a channel, its three ids and the present event,
// so the next programme on the same channel counts as different; otherwise the ranking row. New
// inputs with neither count as the same programme.
bool sameProgramme(const LiveCardInputs& a, const LiveCardInputs& b) {
    if (b.channel) {
        if (!a.channel) return false;
        const QVariantMap& x = *a.channel;
        const QVariantMap& y = *b.channel;
        return intOf(x, "network_id") == intOf(y, "network_id") &&
               intOf(x, "service_id") == intOf(y, "service_id") &&
               intOf(x, "ts_id") == intOf(y, "ts_id") && presentEventOf(x) == presentEventOf(y);
    }
    if (!b.rankingInfo) return true;
    if (!a.rankingInfo) return false;
    return sameRankingProgram(*a.rankingInfo, *b.rankingInfo);
}

// Preparing counts as recording, so the card offers to stop a recording before it has really
// begun.
bool recordingState(DMS_X_SRS_STATE s) {
    return s == DMS_X_SRS_STATE_PREPARING || s == DMS_X_SRS_STATE_RUNNING ||
           s == DMS_X_SRS_STATE_INDEFINITE_END;
}

}  // namespace

LiveItemCard::LiveItemCard(LiveCardContext context, LiveCardInputs inputs, bool wide,
                           QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _ctx(std::move(context)),
      _in(std::move(inputs)),
      _wide(wide) {
    setObjectName(wide ? QStringLiteral("LiveItemCardWide") : QStringLiteral("LiveItemCard"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(this, &QAbstractButton::clicked, this, &LiveItemCard::_onPressed);
    // The menu's callbacks hold this guarded pointer instead of `this`; it turns null when the
    // card is destroyed, and the callbacks then do nothing.
    QPointer<LiveItemCard> self(this);
    _menu = ui::cmnPopupMenuButton<PopupMenuOption>(
        this,
        [self]() {
            QList<ui::PopupMenuEntry*> out;
            if (!self) return out;
            const ThemeData& theme = ui::themeOf(self);
            const QList<PopupMenuOption> rows =
                self->_tv() ? self->actionMenuOptions() : self->popupOptions();
            for (int i = 0; i < rows.size(); ++i) {
                auto d = ui::popupMenuItemData(rows[i], ui::getPopupMenuIconPath(rows[i]),
                                               rows[i] != PopupMenuOption::showProgramDetails);
                d.submenu = rows[i] == PopupMenuOption::showProgramDetails;
                // While a recording that isn't this card's own blocks a new one, the start row
                // stays visible but can't be chosen.
                d.enabled = rows[i] != PopupMenuOption::startRecordingDisable;
                out << ui::createPopupMenuItem(d, theme);
            }
            return out;
        },
        [self](PopupMenuOption o) {
            if (self) self->runOption(o);
        });
    _menu->setParent(this);
    if (_tv()) {
        // The card itself anchors its action menu; the rows are made at each opening, as the
        // like and recording states change.
        _tvMenu = ui::attachCardActionMenu(this);
        // The first card of a row (the wide card always) hands Left to the left menu.
        ui::wrapIfFirstForTv(_in.isFirst || _wide, _tvMenu, this);
    }
    auto& cache = _ctx.scope->read(liveThumbnailCacheProvider);
    // With `this` as the context object, Qt drops the connection when the card is destroyed, so
    // the lambda can't run on a dead card.
    connect(&cache, &NotifierBase::changed, this, [this] { _reloadThumbnail(); });
    connect(&_ctx.scope->read(oneRecordItemProvider), &NotifierBase::changed, this, [this] {
        _refreshRecording();
        update();
    });
    connect(&_ctx.scope->read(programLikesProvider), &NotifierBase::changed, this,
            [this] { update(); });
    // The signals above report later changes only, so the present state has to be fetched once by
    // hand here.
    _initProgramLikes();
    _refreshRecording();
    _reloadThumbnail();
    const QString logo = _in.channel
                             ? _in.channel->value(QStringLiteral("logo_image_base64")).toString()
                             : QString();
    if (!logo.isEmpty()) _logoPixmap.loadFromData(QByteArray::fromBase64(logo.toLatin1()));
}

LiveItemCard::~LiveItemCard() { ui::unregisterOpenMenu(this); }

// The rows are held by guarded pointers, as they can be deleted apart from the card; deleted ones
// are left out, so the list may be shorter than the menu that was last built.
QList<ui::ActionMenuItem*> LiveItemCard::actionMenuRows() const {
    QList<ui::ActionMenuItem*> out;
    for (const auto& r : _tvRows)
        if (r) out << r.data();
    return out;
}

// Opens the action menu, or closes it when it is already open, so a second press on the card
// undoes the first. Without an attached menu, as on the desktop, nothing happens.
void LiveItemCard::_toggleTvMenu() {
    if (_tvMenu == nullptr) return;
    if (_tvMenu->isOpen()) {
        _tvMenu->close();
        return;
    }
    // The previous opening's rows go before new ones are made. deleteLater waits for the event
    // loop, so a row whose own signal led here isn't destroyed while it is still running.
    for (const auto& old : _tvRows)
        if (old) old->deleteLater();
    const bool hasChannel = _in.channel.has_value();
    QList<ui::CardMenuRow> rows;
    for (const PopupMenuOption o : actionMenuOptions()) {
        ui::CardMenuRow row{o};
        row.divider = o != PopupMenuOption::showProgramDetails;
        row.submenu = o == PopupMenuOption::showProgramDetails;
        row.enabled = o != PopupMenuOption::startRecordingDisable;
        // One row takes the focus: "show live" is offered only with a channel, and without one the
        // details row, which is always present, takes its place.
        row.autofocus = o == PopupMenuOption::showLive ||
                        (o == PopupMenuOption::showProgramDetails && !hasChannel);
        rows << row;
    }
    QPointer<LiveItemCard> self(this);
    _tvRows =
        ui::openCardActionMenu(this, _tvMenu, rows, likeState().liked, [self](PopupMenuOption o) {
            if (self) self->runOption(o);
        });
}

bool LiveItemCard::_tv() const { return ui::isTv(); }

// On the desktop the ratio is fixed at 1, so the scaled sizes in this code are plain pixels there
// and stretch only on the TV edition.
double LiveItemCard::_ratio() const { return _tv() ? ui::sizeRatio(this) : 1.0; }

// The desktop sizes are fixed. On the TV edition a ratio of 0.5 makes the wide card 590 x 200
// (589.5 rounded) and the ordinary one 231 x 210.
QSize LiveItemCard::sizeHint() const {
    const double r = _ratio();
    if (_wide) return _tv() ? QSize(qRound(1179 * r), qRound(400 * r)) : QSize(775, 266);
    return _tv() ? QSize(qRound(462 * r), qRound(420 * r)) : QSize(356, 293);
}

void LiveItemCard::setInputs(LiveCardInputs inputs) {
    // Must be compared before the move below replaces the old inputs.
    const bool same = sameProgramme(_in, inputs);
    _in = std::move(inputs);
    // The likes object is rebuilt only for another programme; a refresh of the same one, say with
    // a new viewer count, keeps the liked state and count already fetched.
    if (!same) _initProgramLikes();
    _refreshRecording();
    _reloadThumbnail();
    update();
}

// This and the next two ids come from the channel when there is one, even if a ranking row is
// present too, and are 0 without either. Together they decide whether a recording is this card's
// own, and two of them pick the cached thumbnail.
qint64 LiveItemCard::tsId() const {
    if (_in.channel) return intOf(*_in.channel, "ts_id");
    if (_in.rankingInfo) return rowEpgInfo(*_in.rankingInfo).stream().krtsid();
    return 0;
}
qint64 LiveItemCard::serviceId() const {
    if (_in.channel) return intOf(*_in.channel, "service_id");
    if (_in.rankingInfo) return rowEpgInfo(*_in.rankingInfo).stream().krserviceid();
    return 0;
}
qint64 LiveItemCard::networkId() const {
    if (_in.channel) return intOf(*_in.channel, "network_id");
    if (_in.rankingInfo) return rowEpgInfo(*_in.rankingInfo).stream().krnetworkid();
    return 0;
}

QString LiveItemCard::title() const {
    if (_in.channel) return _in.channel->value(QStringLiteral("title")).toString();
    if (_in.rankingInfo) return _in.rankingInfo->value(QStringLiteral("title")).toString();
    return {};
}

// The ranking row's times are used only if the channel gives neither a start nor an end; a channel
// with just a start keeps its open end and isn't completed from the ranking.
QString LiveItemCard::timeText() const {
    std::optional<QDateTime> start, end;
    auto at = [](const QVariant& v) -> std::optional<QDateTime> {
        const QDateTime d = v.toDateTime();
        return d.isValid() ? std::optional(d) : std::nullopt;
    };
    if (_in.channel) {
        start = at(_in.channel->value(QStringLiteral("start_time")));
        end = at(_in.channel->value(QStringLiteral("end_time")));
    }
    if (!start && !end && _in.rankingInfo) {
        const qint64 s = _in.rankingInfo->value(QStringLiteral("startEpoch")).toLongLong();
        const qint64 e = _in.rankingInfo->value(QStringLiteral("endEpoch")).toLongLong();
        // An epoch of 0 or less means that the time isn't known and leaves the value unset,
        // instead of showing a time in 1970.
        if (s > 0) start = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
        if (e > 0) end = QDateTime::fromSecsSinceEpoch(e, Qt::UTC);
    }
    return store::formatTimeRange(start, end).value_or(QStringLiteral("-"));
}

// A ranking row carries no channel name here, so it is looked up in the service table; both the
// wave and the service id must match. The result is empty until that table holds the service.
QString LiveItemCard::channelName() const {
    if (_in.channel) return _in.channel->value(QStringLiteral("channel_name")).toString();
    if (!_in.rankingInfo) return {};
    const WaveSource w = rowWave(*_in.rankingInfo);
    const qint64 sid = rowEpgInfo(*_in.rankingInfo).stream().krserviceid();
    for (const ServiceInfo& s : _ctx.scope->read(dovServiceInfoProvider).value()) {
        if (s.value(QStringLiteral("waveSource")).toInt() == static_cast<int>(w) &&
            s.value(QStringLiteral("serviceId")).toLongLong() == sid)
            return s.value(QStringLiteral("name")).toString();
    }
    return {};
}

QStringList LiveItemCard::liveWords() const {
    const auto& entries = _ctx.scope->read(liveWordsProvider).value();
    const qint64 now = _ctx.clock->now().toSecsSinceEpoch();
    // Without a tuner the words are matched through the service table and the ranking row; with
    // one, through the three channel lists and this card's ids.
    if (_in.isTunerlessMode)
        return liveWordsTunerless(entries, _ctx.scope->read(dovServiceInfoProvider).value(),
                                  _in.rankingInfo, now);
    QString type = QStringLiteral("TB");
    if (_in.channel)
        type = liveWordBroadcastType(waveOfSource(*_in.channel));
    else if (_in.rankingInfo)
        type = liveWordBroadcastType(rowWave(*_in.rankingInfo));
    LiveWordChannels channels{_ctx.scope->read(channelListProvider).value(),
                              _ctx.scope->read(channelListProviderBS).value(),
                              _ctx.scope->read(channelListProviderCS).value()};
    return liveWordsWithTuner(entries, channels, type, tsId(), serviceId(), now);
}

// Picks the likes source for the current inputs, with the channel before the ranking row. The
// reset comes first, so inputs with neither leave no likes object, and likesKey and likeState then
// return their empty values instead of those of the former programme.
void LiveItemCard::_initProgramLikes() {
    _programLikes.reset();
    if (_in.channel) {
        _programLikes = std::make_unique<vendor::ProgramLikesLiveChannel>(*_in.channel);
    } else if (_in.rankingInfo) {
        const RankingInfo& r = *_in.rankingInfo;
        // The likes code takes its own typed row, so the map's values are copied over field by
        // field.
        vendor::RankingInfo row;
        row.epgInfo = rowEpgInfo(r);
        row.title = r.value(QStringLiteral("title")).toString();
        row.waveSource = rowWave(r);
        row.startEpoch = r.value(QStringLiteral("startEpoch")).toLongLong();
        row.endEpoch = r.value(QStringLiteral("endEpoch")).toLongLong();
        row.rank = r.value(QStringLiteral("rank")).toInt();
        row.count = rowCount(r);
        _programLikes = std::make_unique<vendor::ProgramLikesRankingInfo>(row);
    } else if (!_wide) {
        Logger::e(QStringLiteral("channel and rankingInfo are null???"), kTag);
    }
}

// A key already stored in the likes object wins; otherwise it is worked out from the programme.
// Empty when there is no likes object or no programme.
QString LiveItemCard::likesKey() const {
    if (!_programLikes) return {};
    if (_programLikes->stateKey) return *_programLikes->stateKey;
    const auto p = _programLikes->programme();
    return p ? p->stateKey() : QString();
}

// More than a plain read: each call also asks for the count, and both painting and building a menu
// come through here. Without a likes object the default state is returned.
LikeState LiveItemCard::likeState() const {
    LikeState s;
    if (!_programLikes) return s;
    // Loads the count through the likes cache; the card repaints when the cache changes.
    _programLikes->fetchProgramLikes(*_ctx.scope);
    s.isFetched = _programLikes->fetched;
    s.liked = _programLikes->liked;
    s.likes = _programLikes->likes;
    return s;
}

// Works out two flags that are never both true. Nothing being recorded: can record. This card's
// service being recorded: is recording. Another service being recorded: neither, which the menus
// show as the disabled start row. Both also stay false without a tuner and on a wide card without
// a channel.
void LiveItemCard::_refreshRecording() {
    _isRecording = false;
    _canRecord = false;
    if (_in.isTunerlessMode || (_wide && !_in.channel)) return;
    _canRecord = true;
    const auto& item = _ctx.scope->read(oneRecordItemProvider).value();
    if (!item) return;
    // Any current item rules out a new recording, whatever its service or state; the next step
    // only settles whether it is this card's.
    _canRecord = false;
    _isRecording = item->networkid() == networkId() && item->tsid() == tsId() &&
                   item->serviceid() == serviceId() && recordingState(item->state());
}

// Runs at every change of the shared cache, which may concern other channels, so unchanged bytes
// return early without decoding or repainting.
void LiveItemCard::_reloadThumbnail() {
    if (_in.isTunerlessMode) return;
    const auto& cache = _ctx.scope->read(liveThumbnailCacheProvider).value();
    const auto it = cache.find(liveThumbnailKey(tsId(), serviceId()));
    QByteArray bytes;
    // An entry that is no longer valid is treated like a missing one: the bytes stay empty and the
    // old picture is taken down.
    if (it != cache.end() && isLiveThumbnailValid(*it, _ctx.clock->now())) bytes = it->thumbnail;
    if (bytes == _thumbnail) return;
    _thumbnail = bytes;
    // Cleared first, because empty bytes skip the decoding below; the null pixmap is what makes
    // pictureSource fall back to the logo or the default picture.
    _thumbnailPixmap = QPixmap();
    if (!bytes.isEmpty()) _thumbnailPixmap.loadFromData(bytes);
    update();
}

// Names the picture that paintEvent is to draw. Without a tuner it is always the genre picture, as
// "genre:" followed by the path; otherwise the order is live thumbnail, channel logo, default
// picture.
QString LiveItemCard::pictureSource() const {
    if (_in.isTunerlessMode) {
        const int genre =
            _in.rankingInfo ? static_cast<int>(rowEpgInfo(*_in.rankingInfo).stream().krgenrecode())
                            : 14;
        return QStringLiteral("genre:") + vendor::genreThumbnailPath(genre);
    }
    if (!_thumbnailPixmap.isNull()) return QStringLiteral("thumbnail");
    if (!_logoPixmap.isNull()) return QStringLiteral("logo");
    return QStringLiteral("default");
}

// The like row appears here even before the likes are fetched, unlike in actionMenuOptions. The
// recording row needs a channel and takes one of three forms from the two flags; the details row
// is always last.
QList<PopupMenuOption> LiveItemCard::popupOptions() const {
    QList<PopupMenuOption> rows;
    if (hasLikes()) rows << (likeState().liked ? PopupMenuOption::unlike : PopupMenuOption::like);
    if (_in.channel) {
        if (_isRecording)
            rows << PopupMenuOption::stopRecording;
        else
            rows << (_canRecord ? PopupMenuOption::startRecording
                                : PopupMenuOption::startRecordingDisable);
    }
    rows << PopupMenuOption::showProgramDetails;
    return rows;
}

QList<PopupMenuOption> LiveItemCard::actionMenuOptions() const {
    QList<PopupMenuOption> rows;
    // On the action menu the like row waits until the likes are fetched, so it doesn't offer
    // "like" for a programme whose state isn't known yet.
    if (hasLikes() && likeState().isFetched)
        rows << (likeState().liked ? PopupMenuOption::unlike : PopupMenuOption::like);
    if (_in.channel) {
        rows << PopupMenuOption::showLive;
        if (_isRecording)
            rows << PopupMenuOption::stopRecording;
        else
            rows << (_canRecord ? PopupMenuOption::startRecording
                                : PopupMenuOption::startRecordingDisable);
    }
    rows << PopupMenuOption::showProgramDetails;
    return rows;
}

void LiveItemCard::runOption(PopupMenuOption option) {
    switch (option) {
        case PopupMenuOption::like:
        case PopupMenuOption::unlike:
            _toggleLike();
            break;
        case PopupMenuOption::showLive:
            _selectChannel();
            break;
        case PopupMenuOption::startRecording:
            // Checked again, since a recording may have started between the opening of the menu
            // and the choice.
            if (_canRecord) _startRecording();
            break;
        case PopupMenuOption::stopRecording:
            _stopRecording();
            break;
        case PopupMenuOption::showProgramDetails:
            _showProgramDetail();
            break;
        // The disabled start row ends here and does nothing.
        default:
            break;
    }
}

// The order of the checks matters: without a tuner a press opens the details even if there is no
// channel, while with a tuner a card without a channel ignores the press. Only then do the
// editions part, the TV opening its menu and the desktop playing at once.
void LiveItemCard::_onPressed() {
    if (_in.isTunerlessMode) {
        _showProgramDetail();
        return;
    }
    if (!_in.channel) return;
    if (_tv()) {
        _toggleTvMenu();
        return;
    }
    _selectChannel();
}

void LiveItemCard::_selectChannel() {
    // Hooks may be left unset, and calling an empty std::function throws, so both the hooks object
    // and the function are tested first.
    if (!_in.channel || !_ctx.hooks || !_ctx.hooks->onSelectChannel) return;
    const WaveSource ws = waveOfSource(*_in.channel);
    // The whole list of the channel's own wave goes along with the choice, not just the one
    // channel.
    const QList<QVariantMap> list = _ctx.scope->read(getChannelListProvider(ws)).value();
    _ctx.hooks->onSelectChannel(_in.channel->value(QStringLiteral("target_uri")).toString(),
                                _in.channel->value(QStringLiteral("key")).toString(), ws, list);
}

void LiveItemCard::_toggleLike() {
    if (!_programLikes) {
        Logger::e(QStringLiteral("[hot_trend_live] _programLikes is null, internal error"), kTag);
        return;
    }
    const bool points = _ctx.hooks && _ctx.hooks->pointsSignedIn && _ctx.hooks->pointsSignedIn();
    QPointer<LiveItemCard> self(this);
    // The result may arrive after the card is gone, for example when its row was rebuilt; the
    // guarded pointer then skips the repaint.
    _programLikes->toggleLike(points, 5, QPointer<QObject>(this), *_ctx.scope, _isRecording)
        .subscribe([self](const auto&) {
            if (self) self->update();
        });
}

void LiveItemCard::_startRecording() {
    if (!_in.channel) {
        Logger::e(QStringLiteral("[hot_trend_live] widget.channel is null, internal error"), kTag);
        return;
    }
    if (!_ctx.hooks || !_ctx.hooks->startRecording) return;
    QPointer<LiveItemCard> self(this);
    const bool points = _ctx.hooks->pointsSignedIn && _ctx.hooks->pointsSignedIn();
    // The second argument is true only when the programme is liked and the points account is
    // signed in; either one alone isn't enough.
    _ctx.hooks->startRecording(*_in.channel, likeState().liked && points, this, [self](bool ok) {
        if (self && ok) self->update();
    });
}

void LiveItemCard::_stopRecording() {
    const auto& item = _ctx.scope->read(oneRecordItemProvider).value();
    // The item is read anew instead of relying on the flag, as the recording may have ended while
    // the menu was open; an id below 1 isn't accepted as a recording to stop.
    if (!item || item->id() < 1) {
        Logger::e(QStringLiteral("[hot_trend_live] item is null or item.id <= 0, internal error"),
                  kTag);
        return;
    }
    // Only a recording of this card's own service is stopped from this card.
    if (item->networkid() != networkId() || item->tsid() != tsId() ||
        item->serviceid() != serviceId()) {
        Logger::e(
            QStringLiteral(
                "[hot_trend_live] recording in progress is another service's, internal error"),
            kTag);
        return;
    }
    if (!_ctx.hooks || !_ctx.hooks->stopRecording) return;
    QPointer<LiveItemCard> self(this);
    _ctx.hooks->stopRecording(*item, this, [self](bool ok) {
        if (self && ok) self->update();
    });
}

void LiveItemCard::_showProgramDetail() {
    if (!_ctx.hooks || !_ctx.hooks->showDetail) return;
    if (!_in.channel) {
        if (_in.rankingInfo) {
            // The ranking row is passed twice: as the item to show and as the ranking information
            // that goes with it.
            _ctx.hooks->showDetail(LiveDetailKind::liveRanking, *_in.rankingInfo, _in.rankingInfo,
                                   this);
        } else {
            Logger::e(_wide ? QStringLiteral("can not show program detail because of channel and "
                                             "ranking info are null")
                            : QStringLiteral("channel and ranking are null???"),
                      kTag);
        }
        return;
    }
    // Works on a copy, so the viewer count added for the detail view doesn't end up in the card's
    // own channel map. Without a ranking row the count is 0.
    QVariantMap item = *_in.channel;
    item.insert(QStringLiteral("count"), _in.rankingInfo ? rowCount(*_in.rankingInfo) : 0);
    _ctx.hooks->showDetail(LiveDetailKind::channelProgram, item, std::nullopt, this);
}

void LiveItemCard::resizeEvent(QResizeEvent* e) {
    ui::InteractiveButton::resizeEvent(e);
    // The menu button sits right of the title block; on the TV edition the card's press opens
    // the card's own action menu instead.
    const double r = _ratio();
    if (_tv()) {
        _menu->hide();  // the card's own action menu stands in for the three dots
    } else if (_wide) {
        // At 775 x 266 this puts the button at x 739 and y 73, so its middle lies 20 pixels above
        // the card's centre.
        _menu->setGeometry(width() - 36, qRound(height() / 2.0 - 60), 30, 80);
    } else {
        // 224 is the 24-pixel words line plus the 200-pixel picture, so the button starts at the
        // picture's lower edge.
        _menu->setGeometry(width() - 30, qRound(224 * r), 30, 80);
    }
}

// The base class reports hover and focus changes here; the repaint is needed because the frame
// drawn at the end of paintEvent depends on both.
void LiveItemCard::interactionChanged(InteractionChange change) {
    // On the TV edition the card that gains the focus comes into view.
    if (change == InteractionChange::focus && isFocused() && _tv()) ui::scrollIntoView(this);
    update();
}

// ---------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------

void LiveItemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeData& theme = ui::themeOf(this);
    const bool tv = _tv();
    const double r = _ratio();
    // An open action menu keeps the frame on, so the card it belongs to stays marked even when the
    // focus has moved into the menu.
    const bool highlighted =
        isFocused() || isHovered() || (_tvMenu != nullptr && _tvMenu->isOpen());
    const QColor white = MyAppTheme::colorBTWhite(theme);
    const QColor grey = MyAppTheme::colorTextGrey(theme);

    if (_wide) p.fillRect(rect(), QColor(0, 0, 0, 178));

    // Geometry of the picture column.
    const double colLeft = _wide ? 16 * r : 0;
    // 335 and 228 are the words line plus the picture (41 + 294 on the TV, 28 + 200 on the
    // desktop), so the column is centred as a whole. On the desktop (266 - 228) / 2 = 19 is its
    // top and the picture starts at 47.
    const double colTop = _wide ? (height() - (tv ? 335 : 228) * r) / 2.0 : 0;
    const double wordsH = (_wide ? (tv ? 41 : 28) : (tv ? 31 : 24)) * r;
    const double picW = (_wide ? (tv ? 522 : 356) : (tv ? 462 : 356)) * r;
    const double picH = (_wide ? (tv ? 294 : 200) : (tv ? 260 : 200)) * r;
    const QRectF pic(colLeft, colTop + wordsH, picW, picH);

    // The trending mark and the live words.
    const std::optional<RankingInfo>& row = _in.rankingInfo;
    // The hot badge is 6 units wider than the others (51 against 45), and the words after it start
    // 6 units further right to match.
    const bool hot = row && contentsTrending(*row) == ContentsTrending::hotTrendLive;
    const QPixmap badge = ui::svgPixmap(ui::assetFile(trendingIconPath(row)),
                                        QSize(qRound((hot ? 51 : 45) * r), qRound(wordsH)));
    QFont base = font();
    QFont words = base;
    words.setPixelSize(qRound((tv ? (_wide ? 22 : 18) : 12) * r));
    p.setFont(words);
    p.setPen(white);
    const double wordsLeft = colLeft + ((_wide ? 48 : 49) + (hot ? 6 : 0)) * r;
    const QString wordLine = liveWords().join(QStringLiteral("  "));
    p.drawText(QRectF(wordsLeft, colTop, picW - (wordsLeft - colLeft), wordsH),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(words).elidedText(wordLine, Qt::ElideRight,
                                              qRound(picW - (wordsLeft - colLeft))));

    // The picture.
    p.fillRect(pic, QColor(0x1B, 0x1B, 0x1C));
    const QString source = pictureSource();
    QPixmap shown;
    bool scaleCover = false, scaleContain = false;
    if (source.startsWith(QLatin1String("genre:"))) {
        // mid(6) drops the "genre:" prefix and leaves the path.
        shown = QPixmap(ui::assetFile(source.mid(6)));
        scaleCover = true;
    } else if (source == QLatin1String("thumbnail")) {
        shown = _thumbnailPixmap;
        scaleContain = true;
    } else if (source == QLatin1String("logo")) {
        // Neither flag is set for the logo, so it is drawn centred at its own size instead of
        // being stretched to the picture area.
        shown = _logoPixmap;
    } else {
        shown = QPixmap(ui::assetFile(QStringLiteral("assets/images/thumbnail_default.png")));
        scaleContain = true;
    }
    if (!shown.isNull()) {
        QSizeF s = shown.size();
        // Cover fills the area and lets the excess hang over; contain fits inside and leaves bars.
        // A 640 x 480 thumbnail in 356 x 200 becomes about 267 x 200, with some 45 pixels of
        // background on each side.
        if (scaleCover)
            s.scale(pic.size(), Qt::KeepAspectRatioByExpanding);
        else if (scaleContain)
            s.scale(pic.size(), Qt::KeepAspectRatio);
        const QRectF target(pic.center().x() - s.width() / 2, pic.center().y() - s.height() / 2,
                            s.width(), s.height());
        p.save();
        // Cuts off what a covering picture, or a logo larger than the area, would paint outside
        // it; the save and restore around it keep the clip from hiding the texts drawn later.
        p.setClipRect(pic);
        p.drawPixmap(target, shown, QRectF(shown.rect()));
        p.restore();
    }
    if (!badge.isNull()) {
        p.fillRect(QRectF(pic.left() + 4 * r, pic.top() - wordsH, badge.width(), badge.height()),
                   Qt::black);
        p.drawPixmap(QPointF(pic.left() + 4 * r, pic.top() - wordsH), badge);
    }

    // Recording mark and viewer badge, bottom right of the picture.
    double right = pic.right() - 6 * r;
    const double badgeH = 22 * r;
    if (row) {
        QFont big = base;
        big.setPixelSize(qRound(14 * r));
        big.setBold(true);
        QFont small = base;
        small.setPixelSize(qRound(9 * r));
        const QString n = QString::number(rowCount(*row));
        // The 12 is 6 of padding on each side and the 4 is the gap between number and word; the
        // text positions below rely on the same values.
        const double w = QFontMetrics(big).horizontalAdvance(n) + 4 * r +
                         QFontMetrics(small).horizontalAdvance(QStringLiteral("viewer")) + 12 * r;
        const QRectF box(right - w, pic.bottom() - 6 * r - badgeH, w, badgeH);
        p.fillRect(box, QColor(0, 0, 0, 190));
        p.setPen(Qt::white);
        p.setFont(big);
        const double nw = QFontMetrics(big).horizontalAdvance(n);
        p.drawText(QRectF(box.left() + 6 * r, box.top(), nw, badgeH), Qt::AlignVCenter, n);
        p.setFont(small);
        p.drawText(QRectF(box.left() + 6 * r + nw + 4 * r, box.top() + 2 * r, w, badgeH),
                   Qt::AlignVCenter, QStringLiteral("viewer"));
        // Moves the edge for the recording mark. With the picture ending at 356 and a 60-wide box,
        // the box spans 290 to 350 and the 40-wide mark starts at 246; without a ranking row the
        // mark takes the corner itself.
        right = box.left() - 4 * r;
    }
    if (_isRecording) {
        const QPixmap rec =
            ui::svgPixmap(ui::assetFile(QStringLiteral("assets/icons/ic_rec_info.svg")),
                          QSize(qRound(40 * r), qRound(badgeH)));
        if (!rec.isNull())
            p.drawPixmap(QPointF(right - rec.width(), pic.bottom() - 6 * r - badgeH), rec);
    }

    // The text block.
    QFont titleFont = base;
    QFont secondary = base;
    // The time and channel line: 12 on the desktop, 22 on the TV (the wide top card as well:
    // 12 x the size ratio would be some 8 pixels high there).
    secondary.setPixelSize(qRound((tv ? 22 : 12) * r));
    double textLeft, textTop, textW;
    if (_wide) {
        textLeft = pic.right() + 12 * r;
        textW = width() - textLeft - (tv ? 24 : 40) * r;
        titleFont.setPixelSize(qRound((tv ? 40 : 28) * r));
        const QFontMetrics fm(titleFont);
        const QRectF titleBox(textLeft, 0, textW, fm.lineSpacing() * 2);
        // Two title lines, a 16 gap and a 16 line for the time are centred as one block. With
        // 40-pixel lines that is 112, so on a 266-high card the title starts at 77 and the time
        // line at 173. A one-line title still takes the space of two.
        const double blockH = titleBox.height() + 16 * r + 16 * r;
        textTop = (height() - blockH) / 2;
        p.setFont(titleFont);
        p.setPen(white);
        QString t = title();
        const QString line1 = fm.elidedText(t, Qt::ElideNone, qRound(textW));
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QString shownTitle = t;
        // A title wider than two lines is shortened before it is wrapped. With a text width of 351
        // the limit is 702; the average character taken off leaves a little room for what wrapping
        // loses at the end of the first line.
        if (fm.horizontalAdvance(t) > textW * 2)
            shownTitle =
                fm.elidedText(t, Qt::ElideRight, qRound(textW * 2 - fm.averageCharWidth()));
        (void)line1;
        p.drawText(QRectF(textLeft, textTop, textW, titleBox.height()), shownTitle, o);
        textTop += titleBox.height() + 16 * r;
    } else {
        // Clear of the 4-wide hover and focus frame drawn along the card's edge.
        textLeft = 8 * r;
        textTop = pic.bottom() + 8 * r;
        // The desktop's 30 is the width of the menu button placed in resizeEvent: 356 - 8 - 30 =
        // 318, so the text ends at 326, where the button begins.
        textW = width() - textLeft - (tv ? 8 * r : 30);
        titleFont.setPixelSize(qRound((tv ? 30 : (_in.isTopCard ? 16 : 14)) * r));
        titleFont.setBold(true);
        const QFontMetrics fm(titleFont);
        p.setFont(titleFont);
        p.setPen(white);
        p.drawText(QRectF(textLeft, textTop, textW, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(title(), Qt::ElideRight, qRound(textW)));
        textTop += fm.height() + 4 * r;
    }
    const bool dim = !_wide && _in.isTopCard;
    const QColor secondaryColor = dim ? white : grey;
    // Applies to everything drawn until it is set back: the like badge, the time and the channel
    // name of an ordinary top card appear in half-transparent white.
    p.setOpacity(dim ? 0.5 : 1.0);
    double x = textLeft;
    if (hasLikes()) {
        ui::LikeBadgeStyle s;
        s.unselectedIconPath = (_wide || _in.isTopCard)
                                   ? QStringLiteral("assets/icons/TOP_Good_unselected_16pt.svg")
                                   : QStringLiteral("assets/icons/icon_good_unselected_16px.svg");
        s.likedColor = theme.colorScheme.primary;
        s.normalColor = secondaryColor;
        // The value returned by the paint call moves x on, so the time starts 10 units after the
        // badge however long the count is.
        x += ui::LikeCountBadge::paint(p, QPointF(x, textTop), s, likeState(), base) + 10 * r;
    }
    p.setFont(secondary);
    p.setPen(secondaryColor);
    const QFontMetrics sm(secondary);
    const QString time = timeText();
    const double lineH = std::max(16.0, static_cast<double>(sm.height()));
    p.drawText(QRectF(x, textTop, sm.horizontalAdvance(time) + 2, lineH), Qt::AlignVCenter, time);
    x += sm.horizontalAdvance(time) + 10 * r;
    // The channel name gets what the badge and the time leave over. With text from 8 to 326, no
    // badge and a 70-wide time, x is 88 and 238 remain; with nothing left the name is dropped.
    const double rest = textLeft + textW - x;
    if (rest > 0)
        p.drawText(QRectF(x, textTop, rest, lineH), Qt::AlignVCenter,
                   sm.elidedText(channelName(), Qt::ElideRight, qRound(rest)));
    // Set back before the frame, which would otherwise be half transparent on a top card.
    p.setOpacity(1.0);

    if (highlighted) {
        QPen pen(white, 4 * r);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen paints half its width on either side of the line, so moving the line in by 2 keeps
        // the whole 4-wide frame inside the widget.
        p.drawRect(QRectF(rect()).adjusted(2 * r, 2 * r, -2 * r, -2 * r));
    }
}

}  // namespace korvane::home

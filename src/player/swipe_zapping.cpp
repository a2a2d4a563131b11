/*
 * Moves the player to the previous or next programme on a sideways swipe and builds the preview
 * cards for both sides. Drag updates add up in one offset; the release turns offset and speed into
 * a decision, and a settle animation then drives that same offset. When the neighbour can be
 * opened, the switch runs beside the animation, so either may finish first, and the video goes
 * back to offset 0 once the cards have settled. The cards are built apart from this, by a refresh
 * that reads the session's programme list.
 */
#include "player/swipe_zapping.h"

#include "app/assets.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "playback/playback_session.h"
#include "playback/video_info_state.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "tuner/live_thumbnail.h"
#include "tuner/tuner_providers.h"

#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace zapping {

// A 1280x720 screen gives 640; 1920x1080 would give 960 and is capped at 720. On an upright
// 400x800 screen the width is the limit, which gives 200.
double cardWidth(QSizeF screen) {
    return std::min(720.0, std::min(screen.width(), screen.height() * 16 / 9) / 2);
}

double dragThreshold(QSizeF screen) { return cardWidth(screen) * 2 / 3; }

bool isSwipeConfirmed(double offset, double threshold, double velocityX) {
    // At exactly 2000 the distance still decides, and so does a drag that ends on the threshold
    // itself count as not confirmed.
    if (velocityX != 0 && std::abs(velocityX) > 2000) return true;
    return std::abs(offset) > threshold;
}

bool isSwipeToNext(double offset, double velocityX) {
    // The speed limit must match the one in isSwipeConfirmed, so that a flick is confirmed and
    // directed by the same value. An offset of +300 released at -2500 goes to the next item,
    // although the video still sits to the right.
    if (velocityX != 0 && std::abs(velocityX) > 2000) return velocityX < 0;
    return offset < 0;
}

double settleTarget(bool confirmed, bool toNext, QSizeF screen) {
    if (!confirmed) return 0;
    // Half the screen, a gap of 16 and half a card: on 1280x720 that is 640 + 16 + 320 = 976, so
    // the next item settles at -976 and the previous at 976.
    const double d = screen.width() / 2 + 16 + cardWidth(screen) / 2;
    return toNext ? -d : d;
}

}  // namespace zapping

namespace {

// Empty text and data that is no readable picture both end in a null image, which callers use to
// pick their fallback.
QImage decodeBase64(const QString& text) {
    if (text.isEmpty()) return {};
    QImage image;
    image.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    return image;
}

QString keyText(const QVariantMap& m) { return m.value(QStringLiteral("key")).toString(); }

}  // namespace

QImage liveThumbnailImage(ProviderScope& scope, const QVariantMap& item) {
    const qint64 tsId = item.value(QStringLiteral("ts_id"), 0).toLongLong();
    const qint64 serviceId = item.value(QStringLiteral("service_id"), 0).toLongLong();
    const auto& cache = scope.read(liveThumbnailCacheProvider).value();
    const auto it = cache.find(liveThumbnailKey(tsId, serviceId));
    QImage picture;
    // A missing entry, one that is no longer valid at the current UTC time and one without bytes
    // all leave the picture null.
    if (it != cache.end() && isLiveThumbnailValid(*it, QDateTime::currentDateTimeUtc()) &&
        !it->thumbnail.isEmpty())
        picture.loadFromData(it->thumbnail);
    return picture;
}

QImage channelLogoImage(const QVariantMap& item) {
    return decodeBase64(item.value(QStringLiteral("logo_image_base64")).toString());
}

std::optional<NeighbourCard> createNeighbour(ProviderScope& scope,
                                             const QList<QVariantMap>& programList,
                                             const QString& currentKey, bool toNext, bool isLive) {
    const QVariantMap item = getNextOrPreviousItem(programList, currentKey, toNext, isLive,
                                                   scope.read(outsideConnectProvider).value());
    if (item.isEmpty()) return std::nullopt;
    NeighbourCard card;
    card.isNext = toNext;
    card.key = keyText(item);
    if (isLive) {
        card.picture = liveThumbnailImage(scope, item);
        // The fallback runs from live thumbnail to channel logo to the bundled logo. coverBox is
        // cleared before the logo is tried, since neither logo may be enlarged and cropped like a
        // thumbnail.
        if (card.picture.isNull()) {
            card.coverBox = false;
            card.picture = channelLogoImage(item);
            if (card.picture.isNull())
                card.picture.load(assetPath(QStringLiteral("images/logo_default.png")));
        }
        card.title = item.value(QStringLiteral("title")).toString();
        card.subtitle = item.value(QStringLiteral("channel_name")).toString();
        return card;
    }
    const store::ContentWrapper content(item);
    // A map that lacks a field gives the default picture and leaves that part out.
    try {
        // The card is built now with what is there; a fetched thumbnail shows next time.
        if (content.needThumbnailDownload())
            (void)scope.read(store::videoItemThumbnailReceiverProvider).receive(content.key());
        card.picture = decodeBase64(content.thumbnail());
    } catch (const std::exception&) {
        // The null picture leads to the default one below, as an empty or unreadable thumbnail
        // does. Each field has its own try block, so one missing field does not cost the card the
        // others.
        card.picture = {};
    }
    card.coverBox = false;
    if (card.picture.isNull())
        card.picture.load(assetPath(QStringLiteral("images/thumbnail_default.png")));
    try {
        card.title = content.title();
    } catch (const std::exception&) {
    }
    QStringList parts;
    try {
        const QDateTime start = content.startTime();
        if (start.isValid())
            parts << KorvaneConverter::toJapanWallClock(start).toString(
                QStringLiteral("MM/dd HH:mm"));
    } catch (const std::exception&) {
    }
    const QString channel = item.value(QStringLiteral("channel_name")).toString();
    if (!channel.isEmpty()) parts << channel;
    // Joining the parts leaves no stray gap when the start time or the channel name is absent.
    card.subtitle = parts.join(QStringLiteral("  "));
    return card;
}

QImage dimmedThumbnail(const NeighbourCard& card, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    if (!card.picture.isNull()) {
        QSize drawn = card.picture.size();
        // Covering scales until both sides fill the box: a 400x300 picture in a 640x360 box
        // becomes 640x480 and starts at y = -60, losing 60 px at top and bottom. Otherwise a
        // picture is only ever shrunk, so a 200x100 logo keeps its size and sits at (220, 130).
        if (card.coverBox) {
            drawn = card.picture.size().scaled(size, Qt::KeepAspectRatioByExpanding);
        } else if (drawn.width() > size.width() || drawn.height() > size.height()) {
            drawn = card.picture.size().scaled(size, Qt::KeepAspectRatio);
        }
        const QRect r(
            QPoint((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2),
            drawn);
        p.drawImage(r, card.picture);
    }
    p.fillRect(out.rect(), QColor(0, 0, 0, 166));
    return out;
}

SwipeZapper::SwipeZapper(ProviderScope& scope, PlaybackSession& session, QObject* parent)
    : QObject(parent), _scope(scope), _session(session) {
    _settle.setDuration(220);
    _settle.setEasingCurve(QEasingCurve::OutCubic);
    // Drag and animation both go through _setOffset, so listeners follow a single signal.
    connect(&_settle, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _setOffset(v.toDouble()); });
}

bool SwipeZapper::isSettling() const { return _settle.state() == QAbstractAnimation::Running; }

bool SwipeZapper::_ignoresDrags() const {
    if (holdActive && holdActive()) return true;
    if (isSettling()) return true;
    // With one item or none there is nothing to swipe to.
    return _session.programList().size() <= 1;
}

void SwipeZapper::_setOffset(double offset) {
    if (offset == _offset) return;
    _offset = offset;
    emit offsetChanged(offset);
}

void SwipeZapper::onSwipeDragUpdate(double deltaX) {
    if (_ignoresDrags()) return;
    _setOffset(_offset + deltaX);
}

void SwipeZapper::onSwipeDragEnd(double velocityX) {
    if (_ignoresDrags()) return;
    const QSizeF size = screenSize ? screenSize() : QSizeF();
    const bool confirmed =
        zapping::isSwipeConfirmed(_offset, zapping::dragThreshold(size), velocityX);
    const bool toNext = zapping::isSwipeToNext(_offset, velocityX);
    _runSettleAnimation(confirmed, toNext);
}

void SwipeZapper::_runSettleAnimation(bool confirmed, bool toNext) {
    const QSizeF size = screenSize ? screenSize() : QSizeF();
    _settle.stop();
    // A finish handler left from an earlier run would act with that run's direction, so it is
    // dropped before the new one is connected.
    disconnect(_settleDone);
    _settle.setStartValue(_offset);
    _settle.setEndValue(zapping::settleTarget(confirmed, toNext, size));
    // A swipe to a neighbour that can be opened starts the switch at once: the tune goes out
    // while the cards settle, and the video returns to its place when they have.
    const QVariantMap item = confirmed && _session.isMounted() ? neighbour(toNext) : QVariantMap();
    // Without a target address the switch is not early; swipeList then runs after the animation
    // and just puts the offset back to 0.
    const bool early =
        !item.isEmpty() && !item.value(QStringLiteral("target_uri")).toString().isEmpty();
    QPointer<SwipeZapper> self(this);
    _settleDone =
        connect(&_settle, &QVariantAnimation::finished, this, [self, confirmed, toNext, early] {
            if (!self) return;
            disconnect(self->_settleDone);
            if (early) {
                self->_switchingWhileSettling = false;
                self->_setOffset(0);
            } else if (confirmed && self->_session.isMounted()) {
                (void)self->swipeList(toNext);
            }
        });
    // Set before the start, so that whoever reacts to the moving offset already sees it.
    _switchingWhileSettling = early;
    // The animation must be running before swipeList is called: its continuation asks isSettling,
    // and would otherwise snap the offset to 0 while the cards should still slide.
    _settle.start();
    if (early) (void)swipeList(toNext);
}

QString SwipeZapper::currentKey() const {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    if (info.isLive) return _session.liveId();
    // The session's own id wins when it is 0 or more; the id in the video info stands in while the
    // session has none.
    const qint64 id = _session.contentId() >= 0 ? _session.contentId() : info.contentId;
    return QString::number(id);
}

QVariantMap SwipeZapper::neighbour(bool toNext) const {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    return getNextOrPreviousItem(_session.programList(), currentKey(), toNext, info.isLive,
                                 _scope.read(outsideConnectProvider).value());
}

Future<void> SwipeZapper::swipeList(bool toNext) {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    // Looked up before the current item is left, because the search starts from the key of what
    // plays now.
    const QVariantMap item = neighbour(toNext);
    (void)_session.updateResumeOffset();
    const QString target = item.value(QStringLiteral("target_uri")).toString();
    if (item.isEmpty() || target.isEmpty()) {
        _setOffset(0);
        return makeReadyFuture();
    }
    QPointer<SwipeZapper> self(this);
    const QString key = keyText(item);
    emit aboutToSwitch();
    return _session.leaveCurrentItem().then(this, [self, info, key, target]() -> Future<void> {
        // Leaving may take time; if the zapper is gone or the session unmounted by then, nothing
        // is opened and `switched` is not sent.
        if (!self || !self->_session.isMounted()) return makeReadyFuture();
        // Starting from a copy keeps the remaining fields; just the address and the id that fits
        // the kind of item change.
        VideoInfoState next = info;
        next.videoUrl = target;
        if (info.isLive) {
            next.liveId = key;
        } else {
            next.contentId = key.toLongLong();
        }
        self->_scope.read(videoInfoProvider).set(next);
        // The screen's own watcher must not start this item a second time.
        self->_session.markVideoInfoHandled();
        Future<void> started = info.isLive ? self->_session.initializeVideoPlayer(
                                                 target, std::nullopt, key, info.liveUrl)
                                           : self->_session.initializeVideoPlayer(
                                                 target, key.toLongLong(), std::nullopt, QString());
        emit self->switched(key);
        // While the cards still settle, their end puts the video back.
        if (!self->isSettling()) self->_setOffset(0);
        return started;
    });
}

void SwipeZapper::updateNeighbour() {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    const QString key = currentKey();
    _next = createNeighbour(_scope, _session.programList(), key, true, info.isLive);
    _previous = createNeighbour(_scope, _session.programList(), key, false, info.isLive);
    // Sent once, after both cards are replaced, so a listener never sees one new and one old card.
    emit neighboursChanged();
}

void SwipeZapper::scheduleNeighbourRefresh() {
    // Several requests in one turn of the event loop share a single refresh.
    if (_refreshQueued) return;
    _refreshQueued = true;
    QPointer<SwipeZapper> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the update, so a request made by a neighboursChanged listener queues a
        // further refresh and is not lost.
        self->_refreshQueued = false;
        if (self->_session.isMounted()) self->updateNeighbour();
    });
}

}  // namespace korvane

#pragma once

// Zapping in the full player: a sideways drag over the video slides it aside and shows the
// neighbour's preview card; released far or fast enough it opens the previous or next item
// of the screen's programme list in the same player (the list wraps around), otherwise it
// springs back. The drag handlers are called by the video's gesture layer.

#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace korvane {

class PlaybackSession;

namespace zapping {

// The neighbour card's width for a screen of that size: half of min(W, H·16/9), at most 720.
[[nodiscard]] double cardWidth(QSizeF screen);
// Two thirds of the card width.
[[nodiscard]] double dragThreshold(QSizeF screen);
// A flick faster than 2000 px/s decides on its own; otherwise the distance does.
[[nodiscard]] bool isSwipeConfirmed(double offset, double threshold, double velocityX);
[[nodiscard]] bool isSwipeToNext(double offset, double velocityX);
// Where the settle animation takes the offset: 0 back, or the distance that centres the
// neighbour's card (negative towards the next item).
[[nodiscard]] double settleTarget(bool confirmed, bool toNext, QSizeF screen);

}  // namespace zapping

// A preview card of a neighbour: a dimmed 16:9 picture, a title and a subtitle line.
struct NeighbourCard {
    QImage picture;        // not yet dimmed
    bool coverBox = true;  // a live picture covers its box; a logo is drawn at its own size
    QString title;
    QString subtitle;
    bool isNext = true;  // the next item's card sits left in its screen, the previous right
    QString key;
};

// A live channel's pictures, for the neighbour cards and the tuning indicator: the cached live
// thumbnail of the item's "ts_id" and "service_id" while it is fresh, and the item's logo
// ("logo_image_base64"); a null image where there is none.
[[nodiscard]] QImage liveThumbnailImage(ProviderScope& scope, const QVariantMap& item);
[[nodiscard]] QImage channelLogoImage(const QVariantMap& item);

// `programList` is the screen's list, `currentKey` the item that plays.
[[nodiscard]] std::optional<NeighbourCard> createNeighbour(ProviderScope& scope,
                                                           const QList<QVariantMap>& programList,
                                                           const QString& currentKey, bool toNext,
                                                           bool isLive);
// The picture under a black layer of 65 % opacity, filling `size`.
[[nodiscard]] QImage dimmedThumbnail(const NeighbourCard& card, QSize size);

class SwipeZapper final : public QObject {
    Q_OBJECT
  public:
    SwipeZapper(ProviderScope& scope, PlaybackSession& session, QObject* parent = nullptr);

    // The screen's size (the video's box); the x2 hold of the layout, when it has one.
    std::function<QSizeF()> screenSize;
    std::function<bool()> holdActive;

    void onSwipeDragUpdate(double deltaX);
    void onSwipeDragEnd(double velocityX);
    [[nodiscard]] double offset() const { return _offset; }
    [[nodiscard]] bool isSettling() const;
    // The neighbour is being opened while the cards still settle: the screen shows no tuning
    // indicator in the place that slides away.
    [[nodiscard]] bool isSwitchingWhileSettling() const { return _switchingWhileSettling; }

    // The item the swipe would open (empty when none qualifies).
    [[nodiscard]] QVariantMap neighbour(bool toNext) const;
    [[nodiscard]] QString currentKey() const;
    // Opens the neighbour in the player; done once its initialisation has been started. A
    // released swipe to a neighbour that can be opened calls it at once, while the cards
    // settle.
    Future<void> swipeList(bool toNext);
    // Rebuilds both cards.
    void updateNeighbour();
    // After a change of the screen's metrics: the refresh runs on the next turn.
    void scheduleNeighbourRefresh();
    [[nodiscard]] const std::optional<NeighbourCard>& nextCard() const { return _next; }
    [[nodiscard]] const std::optional<NeighbourCard>& previousCard() const { return _previous; }

  signals:
    void offsetChanged(double offset);
    void neighboursChanged();
    // The neighbour's initialisation has been started.
    void switched(const QString& key);
    // The current item is about to be left for a neighbour.
    void aboutToSwitch();

  private:
    [[nodiscard]] bool _ignoresDrags() const;
    void _runSettleAnimation(bool confirmed, bool toNext);
    void _setOffset(double offset);

    ProviderScope& _scope;
    PlaybackSession& _session;
    double _offset = 0;
    QVariantAnimation _settle;
    QMetaObject::Connection _settleDone;
    std::optional<NeighbourCard> _next;
    std::optional<NeighbourCard> _previous;
    bool _refreshQueued = false;
    bool _switchingWhileSettling = false;
};

}  // namespace korvane

#pragma once

// The home feed: the scrolling column of sections the home view shows under its app bar.
// It decides which sections appear for the connection state, hands each the tuner address
// and the callbacks it needs, and hosts the feed's engine (loads, pollers, live ranking).

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "home/home_clock.h"
#include "home/home_feed_engine.h"
#include "home/live_item_card.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvane::home {

class HomeSectionChannelList;
class HomeSectionHotTrendLive;
class HomeSectionLiveRow;
class HomeSectionPlayRanking;
class HomeSectionRecRanking;
class HomeSectionRecentlyContents;
class HomeSectionPlayingContents;
class HomeSectionFullContents;
class HomeSectionSpecial;

// The section keys of the feed.
enum class SectionName { hotTrendLive, nowHot, bscsNow, special, fullContents, channelList };
[[nodiscard]] QString toString(SectionName name);  // "SectionName.hotTrendLive"

struct HomeCoreViewParams {
    QString tunerUrl;
    // Opens the player on a live channel or a recording (the home view's request).
    std::function<void(const OpenPlayerRequest&)> onPlayLive;
    std::function<void(const OpenPlayerRequest&)> onPlayContent;
    std::function<void(double offset)> onScroll;
    // The feed's clock; none: the system clock.
    HomeClock* clock = nullptr;
    // The reservation helpers' refresh; none: no reservations yet.
    std::function<Future<void>(const QString& tunerUrl)> refreshReservations;
    // The card operations the subsystems around the feed carry out.
    LiveCardHooks cardHooks;
};

// The live playlist address of a channel's "target_uri": its scheme, host and port with
// "/static/default_live/master.m3u8".
[[nodiscard]] QString liveStreamingUrl(const QString& liveUrl);

class HomeCoreView final : public QWidget {
    Q_OBJECT
  public:
    HomeCoreView(ProviderScope& scope, HomeCoreViewParams params, QWidget* parent = nullptr);
    ~HomeCoreView() override;

    [[nodiscard]] HomeFeedEngine& engine() { return *_engine; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] HomeSectionHotTrendLive* topSection() const { return _top; }
    [[nodiscard]] HomeSectionLiveRow* nowHotSection() const { return _nowHot; }
    [[nodiscard]] HomeSectionLiveRow* bscsSection() const { return _bscs; }
    [[nodiscard]] HomeSectionPlayRanking* playRankingSection() const { return _playRanking; }
    [[nodiscard]] HomeSectionRecRanking* recRankingSection() const { return _recRanking; }
    [[nodiscard]] HomeSectionRecentlyContents* recentlySection() const { return _recently; }
    [[nodiscard]] HomeSectionPlayingContents* playingSection() const { return _playing; }
    [[nodiscard]] HomeSectionFullContents* fullContentsSection() const { return _fullContents; }
    [[nodiscard]] HomeSectionSpecial* specialSection() const { return _special; }
    [[nodiscard]] HomeSectionChannelList* channelListSection() const { return _channelList; }
    // The shared focus target below the special list ("nextTarget_from_special"): the
    // reservation ranking's first card, else its first chip. False when none can take it.
    bool focusNextTargetFromSpecial();
    // The object names of the visible children of the list, in order.
    [[nodiscard]] QStringList visibleSections() const;
    [[nodiscard]] QWidget* overlay() const { return _overlay; }
    [[nodiscard]] bool showsReconnecting() const { return _overlayRetry; }
    // What the cards are given: the caller's hooks, with the feed's own where it gave none.
    [[nodiscard]] const LiveCardHooks& cardHooks() const { return _hooks; }

    // The channel select of the live sections (`onSelectChannel`).
    void selectChannel(const QString& liveUrl, const QString& liveId, WaveSource ws,
                       const QList<QVariantMap>& chList);
    // The content select of the recording sections (`onSelectContent`): the home view's one
    // open-the-player request.
    void selectContent(const PlayRequest& request);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _updateSections();
    void _updateRankingVisible();
    void _onApplicationState(Qt::ApplicationState state);

    ProviderScope& _scope;
    HomeCoreViewParams _params;
    LiveCardHooks _hooks;
    std::unique_ptr<HomeFeedEngine> _engine;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QWidget* _anchor = nullptr;
    HomeSectionHotTrendLive* _top = nullptr;
    HomeSectionLiveRow* _nowHot = nullptr;
    HomeSectionLiveRow* _bscs = nullptr;
    HomeSectionPlayRanking* _playRanking = nullptr;
    HomeSectionRecRanking* _recRanking = nullptr;
    HomeSectionRecentlyContents* _recently = nullptr;
    HomeSectionPlayingContents* _playing = nullptr;
    HomeSectionFullContents* _fullContents = nullptr;
    HomeSectionSpecial* _special = nullptr;
    HomeSectionChannelList* _channelList = nullptr;
    QList<QWidget*> _afterFirstConnection;
    QList<QWidget*> _connectedOnly;
    QPointer<QWidget> _overlay;
    bool _overlayRetry = false;
};

}  // namespace korvane::home

#pragma once

// The strip of channel tiles above the programme results: an optional "すべて" tile for all
// channels, then one tile per channel with its name, logo and number. A tap selects the
// channel in `selectedChannelIdProvider` and tells the screen. The strip keeps the selected
// tile in view: when the selection changes, when the screen raises its tick, and once after
// it is first shown. It is updated in place, so its scroll offset and logo cache survive.

#include "core/state/provider_scope.h"
#include "search/search_results.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantAnimation>
#include <QVariantMap>

#include <algorithm>
#include <functional>

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::search {

class HorizontalChannelList final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kTileWidth = 100;
    static constexpr int kHeight = 40;
    static constexpr int kGap = 12;
    static constexpr int kLeading = 8;
    static constexpr int kScrollMs = 220;
    static constexpr int kButtonStep = 120;

    struct Params {
        QList<QVariantMap> channels;
        std::function<void(const QVariantMap&, bool)> onChannelTap;
        int ensureVisibleTick = 0;
        QSet<ChannelKey> enabledKeys;  // empty: every tile
        bool showAll = true;
        bool allEnabled = true;
        std::function<void()> onAllTap;
    };

    HorizontalChannelList(ProviderScope& scope, Params params, QWidget* parent = nullptr);

    // The strip in its arrow-button scroller (step 120), made once.
    [[nodiscard]] static ui::HorizontalScrollButtons* wrapped(HorizontalChannelList* list,
                                                              QWidget* parent);

    // A rebuild with new parameters: only a changed tick scrolls.
    void setParams(Params params);
    [[nodiscard]] const Params& params() const { return _params; }

    [[nodiscard]] static ChannelKey keyOf(const QVariantMap& channel);
    [[nodiscard]] int visibleCount() const;
    [[nodiscard]] int indexOfKey(const ChannelKey& key) const;
    [[nodiscard]] int indexOfSelected() const;
    [[nodiscard]] static int tileStart(int index) { return kLeading + (kTileWidth + kGap) * index; }
    // The tile, while it is in view (or within half a view of it); else none.
    [[nodiscard]] QWidget* tile(int index) const { return _tiles.value(index); }
    // The tiles that exist now.
    [[nodiscard]] int builtTileCount() const {
        return int(std::count_if(_tiles.begin(), _tiles.end(), [](QWidget* t) { return t; }));
    }
    [[nodiscard]] bool tileEnabled(int index) const;
    [[nodiscard]] bool tileSelected(int index) const;
    // The logo bytes of a channel, decoded once per key for the list's life.
    [[nodiscard]] QByteArray bytesFor(const QVariantMap& channel);
    [[nodiscard]] int logoDecodes() const { return _decodes; }

    [[nodiscard]] int offset() const;
    [[nodiscard]] int maximumOffset() const;
    [[nodiscard]] bool isScrolling() const { return _anim->state() == QAbstractAnimation::Running; }
    // Scrolls tile `index` fully into view (at most after three turns of the loop waiting for
    // the strip to be laid out); no move when it is in view within half a pixel.
    void scrollToIndex(int index);
    // Tests: scroll runs started.
    [[nodiscard]] int scrollsStarted() const { return _scrollsStarted; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _rebuildTiles();
    [[nodiscard]] QWidget* _makeTile(int index);
    void _layoutTiles();
    void _updateRange();
    void _scheduleEnsureSelectedVisible();
    void _scrollWhenAttached(int index, int turnsLeft);
    void _scrollNow(int index);
    void _followSelection(const std::optional<ChannelKey>& key);
    [[nodiscard]] bool _attached() const;

    ProviderScope& _scope;
    Params _params;
    QList<QWidget*> _tiles;
    QHash<QString, QByteArray> _logoCache;
    int _decodes = 0;
    bool _ensureScheduled = false;
    bool _firstFrameDone = false;
    int _scrollsStarted = 0;
    QVariantAnimation* _anim;
};

}  // namespace korvane::search

#pragma once

// The feed's "チャンネルリスト": one wave's viewed channels (with the other services of their
// broadcasters) as a grid of panels; a panel plays its channel live.

#include "core/wave_source.h"
#include "home/live_item_card.h"
#include "store/guide/epg_info.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::home {

class ChannelPanelWidget;
class RangeItemWidget;

// The grid's columns for a window width: never fewer than one.
[[nodiscard]] int channelGridColumns(int windowWidth, double panelWidth);

// The programme on air on a channel, as the guide knows it now.
using OnAirLookup = std::function<std::optional<store::VideoEPGInfoEntity>(const QVariantMap&)>;
// The viewed channels, then the tuner's other services of the same broadcasters (not
// stopped, not listed yet), without those whose programme on air is carried from another
// service, in the wave's order.
[[nodiscard]] QList<QVariantMap> buildShowChannels(const QList<QVariantMap>& appList,
                                                   const QList<QVariantMap>& tunerList,
                                                   WaveSource wave, const OnAirLookup& onAir);

class HomeSectionChannelList final : public QWidget {
    Q_OBJECT
  public:
    explicit HomeSectionChannelList(LiveCardContext context, QWidget* parent = nullptr);

    void onTypeChanged(WaveSource wave);
    [[nodiscard]] WaveSource selectedWave() const { return _wave; }
    [[nodiscard]] const QList<QVariantMap>& shownChannels() const { return _shown; }
    [[nodiscard]] QList<ChannelPanelWidget*> panels() const { return _panels; }
    [[nodiscard]] QList<RangeItemWidget*> waveButtons() const { return _waves; }
    [[nodiscard]] int columns() const { return _columns; }
    // How many times the list was computed (a change of what it shows, a wave press).
    [[nodiscard]] int builds() const { return _builds; }
    // Computes the list again from the providers.
    void rebuild();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _layoutGrid();
    void _onPanel(const QVariantMap& channel);

    LiveCardContext _ctx;
    WaveSource _wave = WaveSource::TR;
    QList<QVariantMap> _shown;
    QList<ChannelPanelWidget*> _panels;
    QList<RangeItemWidget*> _waves;
    QWidget* _grid = nullptr;
    int _columns = 1;
    int _builds = 0;
};

}  // namespace korvane::home

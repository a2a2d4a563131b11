#pragma once

// A result row of a channel whose programme on air matched: the programme with its times,
// genre and live viewers, the recording dot or the live mark, the overlap mark and the like
// badge; its menu likes the programme, plays the channel live (TV), records now or stops the
// recording, shows the overlapping reservations and opens the programme's details.

#include "search/search_row_tile.h"
#include "store/channels/channel.h"
#include "vendor/program_likes.h"

#include <QVariantMap>

#include <memory>
#include <optional>

namespace korvane::search {

class ChannelRowTile final : public SearchRowTile {
    Q_OBJECT
  public:
    ChannelRowTile(std::shared_ptr<const SearchRowContext> ctx, store::Channel channel,
                   QWidget* parent = nullptr);
    ~ChannelRowTile() override;

    [[nodiscard]] RowMenu popupMenu() const override;
    [[nodiscard]] RowMenu actionMenu() const override;
    void runOption(ui::PopupMenuOption option) override;

    [[nodiscard]] const store::Channel& channel() const { return _channel; }
    [[nodiscard]] ChannelRowState state() const;
    // "-1" when the ranking holds no row of this channel.
    [[nodiscard]] qint64 viewerCount() const { return _viewers; }
    [[nodiscard]] QString viewerText() const;
    [[nodiscard]] QString dateText() const;
    [[nodiscard]] QString genreText() const;
    // The programme's like key; none without an event on air.
    [[nodiscard]] std::optional<QString> likeKey() const;
    [[nodiscard]] const std::optional<QVariantMap>& channelMap() const { return _map; }
    [[nodiscard]] bool recordingHere() const { return _recordingHere; }
    [[nodiscard]] bool hasOverlaps() const { return !_overlaps.isEmpty(); }
    // The open-the-player request of live play; none without the channel's map.
    [[nodiscard]] std::optional<OpenPlayerRequest> liveRequest() const;

  protected:
    void tapped() override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _refresh();
    void _refreshLikes();

    store::Channel _channel;
    std::optional<QVariantMap> _map;
    std::unique_ptr<vendor::ProgramLikesLiveChannel> _likes;
    std::optional<QVariantMap> _likesEntry;
    std::optional<dovur::v1::X_ScheduledRecordingItem> _item;
    QList<dovur::v1::X_ScheduledRecordingItem> _overlaps;
    qint64 _viewers = -1;
    bool _recordingHere = false;
    bool _canRecord = true;
};

}  // namespace korvane::search

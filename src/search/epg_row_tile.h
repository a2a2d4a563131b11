#pragma once

// A result row of a guide programme that has not ended: its title, times and genre, the
// reserved or overlap mark and the like badge; its menu likes the programme, reserves it,
// edits or deletes its reservation, shows the overlapping reservations and opens its details.

#include "search/search_row_tile.h"
#include "store/guide/epg_info.h"
#include "tuner/state_reader.h"
#include "vendor/program_likes.h"

#include <memory>
#include <optional>

namespace korvane::search {

class EpgRowTile final : public SearchRowTile {
    Q_OBJECT
  public:
    EpgRowTile(std::shared_ptr<const SearchRowContext> ctx, store::VideoEPGInfoEntity item,
               QWidget* parent = nullptr);
    ~EpgRowTile() override;

    [[nodiscard]] RowMenu popupMenu() const override;
    [[nodiscard]] RowMenu actionMenu() const override;
    void runOption(ui::PopupMenuOption option) override;

    [[nodiscard]] const store::VideoEPGInfoEntity& item() const { return _item; }
    [[nodiscard]] EpgRowState state() const;
    [[nodiscard]] QString dateText() const;
    [[nodiscard]] QString genreText() const;
    [[nodiscard]] std::optional<QString> likeKey() const;
    [[nodiscard]] const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservedItem() const {
        return _reserved;
    }
    [[nodiscard]] bool hasOverlaps() const { return !_overlaps.isEmpty(); }
    // The mark on the third line: "overlap", "reserved" or empty.
    [[nodiscard]] QString mark() const;

  protected:
    void tapped() override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _refreshReservation();
    void _createReservation();
    void _editReservation();
    [[nodiscard]] StateReaderPtr _reader();

    store::VideoEPGInfoEntity _item;
    std::unique_ptr<vendor::ProgramLikesLiveChannel> _likes;
    std::optional<QVariantMap> _likesEntry;
    std::optional<dovur::v1::X_ScheduledRecordingItem> _reserved;
    QList<dovur::v1::X_ScheduledRecordingItem> _overlaps;
    StateReaderPtr _readerPtr;
};

}  // namespace korvane::search

#pragma once

// The home feed's "今週の予約ランキングTOP10": the vendor's ranking of this week's most
// reserved programmes, with genre chips and at most ten cards. Each card looks for its
// programme in the stored guide and, once found, shows and offers its reservation.

#include "dovur/v1/dovur.pb.h"
#include "home/ranking_info_card.h"
#include "home/ranking_section_frame.h"
#include "store/guide/epg_info.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include <memory>

namespace korvane::store {
class WorkerReadConnection;
}

namespace korvane::home {

// The reservation the card creates for a stored programme; none when the programme has no
// scheduled start and end (a reservation from now with no length would record nothing).
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> rankingReservationItem(
    const store::VideoEPGInfoEntity& programme, dovur::v1::DMS_X_SRS_QUALITY quality,
    int useCloudStorage);

class RecRankingInfoCard final : public RankingInfoCardBase {
    Q_OBJECT
  public:
    // `reads`: the connection its guide look-ups use off the loop (none: on the loop).
    RecRankingInfoCard(LiveCardContext context, RankingInfo entry, int index,
                       std::shared_ptr<store::WorkerReadConnection> reads,
                       QWidget* parent = nullptr);
    [[nodiscard]] QList<ui::PopupMenuOption> menuOptions() const override;
    void showProgramDetails() override;

    [[nodiscard]] const std::optional<store::VideoEPGInfoEntity>& epgItem() const {
        return _epgItem;
    }
    [[nodiscard]] bool reserved() const { return _reservationItem.has_value(); }
    [[nodiscard]] bool isOverlapped() const { return _isOverlapped; }
    [[nodiscard]] bool editable() const { return _editable; }
    [[nodiscard]] const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservationItem()
        const {
        return _reservationItem;
    }
    [[nodiscard]] QStringList contentsInfoLabel() const override;

  protected:
    Future<std::optional<QVariantMap>> updateRelatedContents() override;
    void relatedContentsFound() override;
    [[nodiscard]] std::unique_ptr<vendor::ProgramLikes> makeProgramLikes() const override;
    [[nodiscard]] QString itemGenreString() const override;
    [[nodiscard]] std::optional<std::pair<QDateTime, QDateTime>> relatedTimes() const override;
    void runOtherOption(ui::PopupMenuOption option) override;

  private:
    void _updateReservation();
    void _createReservation();
    void _editReservation();
    void _deleteReservation();
    void _checkOverlapped();

    std::shared_ptr<store::WorkerReadConnection> _reads;
    // Counts the look-ups; only the newest one's answer is kept.
    quint64 _lookUps = 0;
    std::optional<store::VideoEPGInfoEntity> _found;
    std::optional<store::VideoEPGInfoEntity> _epgItem;
    std::optional<dovur::v1::X_ScheduledRecordingItem> _reservationItem;
    bool _isOverlapped = false;
    bool _editable = false;
};

class HomeSectionRecRanking final : public QWidget {
    Q_OBJECT
  public:
    HomeSectionRecRanking(LiveCardContext context, QWidget* parent = nullptr);
    void rebuild();
    void onTypeChanged(int genre);
    [[nodiscard]] int selectedGenre() const { return _genre; }
    [[nodiscard]] QList<RecRankingInfoCard*> cards() const { return _cards; }
    [[nodiscard]] GenreChipRow* chipRow() const { return _rows.chips; }
    [[nodiscard]] QLabel* emptyLabel() const { return _rows.empty; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    // The cards' connection for reads off the loop, for the database open now.
    std::shared_ptr<store::WorkerReadConnection> _workerReads();

    LiveCardContext _ctx;
    std::shared_ptr<store::WorkerReadConnection> _reads;
    std::string _readsPath;
    int _genre = kAllGenres;
    RankingRows _rows;
    QList<RecRankingInfoCard*> _cards;
    QTimer _rebuildSoon;
    double _builtRatio = -1;
};

}  // namespace korvane::home

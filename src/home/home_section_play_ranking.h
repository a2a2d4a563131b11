#pragma once

// The home feed's "録画再生数ランキングTOP10": the vendor's ranking of the most played
// recordings for the last day, week or month, with genre chips, one card per ranked
// programme, each linked to the user's recording of it when there is one.

#include "home/ranking_info_card.h"
#include "home/ranking_section_frame.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

namespace korvane::home {

class RangeItemWidget;

// 0 "daily", 1 "weekly", 2 "monthly" (anything else as 0) and their labels.
[[nodiscard]] QString playRankingRangeName(int range);
[[nodiscard]] QString playRankingRangeLabel(int range);

class PlayRankingInfoCard final : public RankingInfoCardBase {
    Q_OBJECT
  public:
    using RankingInfoCardBase::RankingInfoCardBase;
    [[nodiscard]] QList<ui::PopupMenuOption> menuOptions() const override;
    void showProgramDetails() override;
    // The matched recording failed.
    [[nodiscard]] bool hasError() const;

  protected:
    Future<std::optional<QVariantMap>> updateRelatedContents() override;
    [[nodiscard]] std::unique_ptr<vendor::ProgramLikes> makeProgramLikes() const override;
    [[nodiscard]] QString itemGenreString() const override;
    [[nodiscard]] std::optional<std::pair<QDateTime, QDateTime>> relatedTimes() const override;
};

class HomeSectionPlayRanking final : public QWidget {
    Q_OBJECT
  public:
    HomeSectionPlayRanking(LiveCardContext context, QWidget* parent = nullptr);
    void rebuild();

    void onRangeChanged(int range);
    void onTypeChanged(int genre);
    [[nodiscard]] int selectedRange() const { return _range; }
    [[nodiscard]] int selectedGenre() const { return _genre; }
    [[nodiscard]] const QList<RankingInfo>& shownList() const { return _shown; }
    [[nodiscard]] QList<PlayRankingInfoCard*> cards() const { return _cards; }
    [[nodiscard]] GenreChipRow* chipRow() const { return _rows.chips; }
    [[nodiscard]] QList<RangeItemWidget*> rangeButtons() const { return _ranges; }
    // The "..." shown for an empty list.
    [[nodiscard]] QLabel* emptyLabel() const { return _rows.empty; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    [[nodiscard]] std::optional<QList<RankingInfo>> _rangeList(
        const QMap<QString, QList<RankingInfo>>& map) const;

    LiveCardContext _ctx;
    int _range = 0;
    int _genre = kAllGenres;
    QList<RankingInfo> _shown;
    QList<RangeItemWidget*> _ranges;
    RankingRows _rows;
    QList<PlayRankingInfoCard*> _cards;
    QTimer _rebuildSoon;
    double _builtRatio = -1;
};

}  // namespace korvane::home

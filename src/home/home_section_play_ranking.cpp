/*
 * Shows the ranking for one range and genre as a row of cards, each tied to a recording when the
 * search finds one. Provider changes and TV size changes start a zero-interval timer that runs
 * rebuild(), while range and genre choices call it directly. rebuild() takes the range's list from
 * the provider's map, derives the chips from the whole list and the cards from the filtered one. A
 * card with a related recording takes its likes, genre, times, error state and detail page from
 * it; without one it falls back to the ranking entry, with no times and no error.
 */
#include "home/home_section_play_ranking.h"

#include "core/logger.h"
#include "home/range_item_widget.h"
#include "home/ranking_section_frame.h"
#include "store/channels/program_tool.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/popup_menu.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "vendor/program_likes.h"
#include "vendor/vendor_providers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvane::home {

using ui::PopupMenuOption;

namespace {
const QString kTag = QStringLiteral("play_ranking");
}

// The result is also the first half of the map key built in _rangeList(), so a changed string here
// makes that range's lookup fail.
QString playRankingRangeName(int range) {
    switch (range) {
        case 1:
            return QStringLiteral("weekly");
        case 2:
            return QStringLiteral("monthly");
        default:
            return QStringLiteral("daily");
    }
}

QString playRankingRangeLabel(int range) {
    switch (range) {
        case 1:
            return QStringLiteral("WEEK");
        case 2:
            return QStringLiteral("MONTH");
        default:
            return QStringLiteral("DAY");
    }
}

// ---------------------------------------------------------------------------------------

Future<std::optional<QVariantMap>> PlayRankingInfoCard::updateRelatedContents() {
    // The entry's epochs are instants; the recordings' guide times are compared as instants.
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(
        item().value(QStringLiteral("startEpoch")).toLongLong(), Qt::UTC);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(
        item().value(QStringLiteral("endEpoch")).toLongLong(), Qt::UTC);
    // The search runs at once on the recordings list as it stands now, so the returned future is
    // already complete.
    return makeReadyFuture(store::ProgramTool::searchRecContentsWithPlayRanking(
        _ctx.scope->read(contentListProvider).value(),
        item().value(QStringLiteral("title")).toString(), begin, end));
}

std::unique_ptr<vendor::ProgramLikes> PlayRankingInfoCard::makeProgramLikes() const {
    if (relatedContent())
        return std::make_unique<vendor::ProgramLikesRecContents>(*relatedContent());
    return rankingEntryLikes(item());
}

// Both sources are reduced to a genre code first and share rankingGenreLabel(), so a card's
// wording stays consistent whether or not a recording is found.
QString PlayRankingInfoCard::itemGenreString() const {
    if (relatedContent())
        return rankingGenreLabel(
            store::majorGenre(relatedContent()->value(QStringLiteral("genre")).toLongLong()));
    return rankingGenreLabel(rankingGenreCode(item()));
}

std::optional<std::pair<QDateTime, QDateTime>> PlayRankingInfoCard::relatedTimes() const {
    if (!relatedContent()) return std::nullopt;
    const QDateTime s = relatedContent()->value(QStringLiteral("start_time")).toDateTime();
    const QDateTime e = relatedContent()->value(QStringLiteral("end_time")).toDateTime();
    // Both ends must be valid: a recording with only a start time yields nullopt, not a half-open
    // pair.
    if (!s.isValid() || !e.isValid()) return std::nullopt;
    return std::pair(s, e);
}

bool PlayRankingInfoCard::hasError() const {
    if (!relatedContent()) return false;
    const store::ContentWrapper c(*relatedContent());
    // Either state being non-zero is enough to count as an error.
    return c._recordedState() != 0 || c._failRecordState() != 0;
}

QList<PopupMenuOption> PlayRankingInfoCard::menuOptions() const {
    QList<PopupMenuOption> rows;
    // Until the like state is fetched the menu holds the details row alone, so it can't offer the
    // wrong one of like and unlike.
    if (hasLikes() && likeState().isFetched)
        rows << (isLiked() ? PopupMenuOption::unlike : PopupMenuOption::like);
    rows << (hasError() ? PopupMenuOption::showProgramDetailsWithError
                        : PopupMenuOption::showProgramDetails);
    return rows;
}

void PlayRankingInfoCard::showProgramDetails() {
    // Hooks are optional; without a showDetail callback the request is dropped silently.
    if (!_ctx.hooks || !_ctx.hooks->showDetail) return;
    if (relatedContent())
        _ctx.hooks->showDetail(LiveDetailKind::recProgram, *relatedContent(), std::nullopt, this);
    else
        _ctx.hooks->showDetail(LiveDetailKind::playedRanking, item(), item(), this);
}

// ---------------------------------------------------------------------------------------

HomeSectionPlayRanking::HomeSectionPlayRanking(LiveCardContext context, QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)) {
    setObjectName(QStringLiteral("HomeSectionPlayRanking"));
    const bool tv = ui::isTv();
    const double r = tv ? ui::sizeRatio(parent) : 1.0;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 32);
    col->setSpacing(0);
    col->addWidget(rankingTitleRow(QStringLiteral("assets/images/title_play_rank.svg"),
                                   QStringLiteral("録画再生数ランキングTOP10"), this));
    auto* ranges = new QWidget(this);
    auto* rl = new QHBoxLayout(ranges);
    rl->setContentsMargins(16, 8, 16, 0);
    rl->setSpacing(tv ? qRound(16 * r) : 0);
    for (int v = 0; v < 3; ++v) {
        auto* b = new RangeItemWidget(
            v, v == _range, playRankingRangeLabel, [this](int value) { onRangeChanged(value); },
            ranges);
        rl->addWidget(b);
        _ranges << b;
    }
    rl->addStretch();
    col->addWidget(ranges);

    // _rows and _ranges must be filled before the first rebuild() below, which uses both without
    // checks.
    _rows = addRankingRows(
        this, col, [this](int v) { onTypeChanged(v); }, 8, 16);

    // Single shot at interval 0 merges bursts: if both providers change in one event-loop turn,
    // the second start() restarts the timer and one rebuild follows.
    _rebuildSoon.setSingleShot(true);
    _rebuildSoon.setInterval(0);
    connect(&_rebuildSoon, &QTimer::timeout, this, [this] { rebuild(); });
    auto soon = [this] { _rebuildSoon.start(); };
    connect(&_ctx.scope->read(dovPlayedRankingsProvider), &NotifierBase::changed, this, soon);
    connect(&_ctx.scope->read(dovServiceInfoProvider), &NotifierBase::changed, this, soon);
    rebuild();
}

std::optional<QList<RankingInfo>> HomeSectionPlayRanking::_rangeList(
    const QMap<QString, QList<RankingInfo>>& map) const {
    const QString name = playRankingRangeName(_range);
    // Range 1, for example, looks up "weekly_null".
    const auto it = map.find(name + QStringLiteral("_null"));
    if (it == map.end()) {
        Logger::e(QStringLiteral("[play_ranking] %1 label rankingList is not contained").arg(name),
                  kTag);
        return std::nullopt;
    }
    return *it;
}

void HomeSectionPlayRanking::rebuild() {
    const auto& map = _ctx.scope->read(dovPlayedRankingsProvider).value();
    // The chips of the range's whole list, then the shown entries (each look logs its own
    // line when the range has no list).
    const auto forChips = _rangeList(map);
    // Chips come from the unfiltered list, so choosing one genre doesn't remove the others;
    // without a list only the "すべて" chip remains.
    _rows.chips->setChips(forChips ? genreChipsOf(*forChips)
                                   : QList<GenreChip>{{kAllGenres, QStringLiteral("すべて")}},
                          _genre);
    const auto forList = _rangeList(map);
    _shown = forList ? filteredByGenre(*forList, _genre) : QList<RankingInfo>{};
    for (auto* b : _ranges) b->setSelected(b->value() == _range);
    // The cast is unchecked, so the row's inner widget must keep a QBoxLayout.
    auto* layout = static_cast<QBoxLayout*>(_rows.row->widget()->layout());
    // The TV edition's sizes follow the window: cards of another scale are made afresh.
    if (fitRankingRows(_rows, this, &_builtRatio))
        syncRankingCards<PlayRankingInfoCard>(_cards, {}, {}, layout);
    syncRankingCards<PlayRankingInfoCard>(
        _cards, _shown,
        [this](const RankingInfo& e, int i) {
            return new PlayRankingInfoCard(_ctx, e, i, _rows.row->widget());
        },
        layout);
    // Exactly one of the row and the placeholder is shown; a missing list and a genre without
    // entries look the same here.
    _rows.rowBox->setVisible(!_shown.isEmpty());
    _rows.empty->setVisible(_shown.isEmpty());
}

void HomeSectionPlayRanking::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Going through the timer keeps cards from being replaced inside the resize event and merges a
    // run of resizes.
    if (ui::isTv() && ui::sizeRatio(this) != _builtRatio) _rebuildSoon.start();
}

void HomeSectionPlayRanking::onRangeChanged(int range) {
    // Out-of-range values such as 3 or -1 become 0; stored raw, they would show the daily list
    // with no range button selected.
    _range = range >= 0 && range <= 2 ? range : 0;
    // The old genre may not occur in the new range's list, which would leave the row empty.
    _genre = kAllGenres;
    rebuild();
}

void HomeSectionPlayRanking::onTypeChanged(int genre) {
    _genre = genre;
    rebuild();
}

}  // namespace korvane::home

// The feed's ranking sections as a person uses them: the rank badges and genre chips, the
// playback ranking's ranges and chips over the recordings of the simulated tuner, the card's
// match to a recording and what its details open, on the desktop and the TV editions.

#include "core/app_env.h"
#include "core/resource_converter.h"
#include "home/home_core_view.h"
#include "home/home_section_play_ranking.h"
#include "home/home_section_rec_ranking.h"
#include "home/range_item_widget.h"
#include "home/ranking_info_card.h"
#include "home_fixture.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/popup_menu.h"
#include "ui/ui_env.h"
#include "vendor/vendor_providers.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>

#include <google/protobuf/text_format.h>

namespace korvane::test {
namespace {

using home::GenreChip;
using home::HomeCoreView;
using home::HomeCoreViewParams;
using home::kAllGenres;
using home::LiveDetailKind;
using ui::PopupMenuOption;

// Builds an entry as the sections read it from the ranking providers. The genre goes unpacked into
// the stream's genre field, so the chips see exactly this number; times are epoch seconds.
RankingInfo row(const QString& title, int genre, qint64 start, qint64 end, int rank = 1,
                qint64 count = 10, int wave = 0, quint32 serviceId = 1024) {
    dovur::v1::VideoEPGInfo epg;
    epg.mutable_stream()->set_krgenrecode(genre);
    epg.mutable_stream()->set_krserviceid(serviceId);
    epg.set_title(title.toStdString());
    return {{"epgInfo", QVariant::fromValue(epg)},
            {"title", title},
            {"waveSource", wave},
            {"startEpoch", start},
            {"endEpoch", end},
            {"rank", rank},
            {"count", count}};
}

// Entries start an hour apart, beginning a day ago, and last 30 minutes, so they never overlap.
// The genres repeat in a cycle, and ranks rise while counts fall from 100. With n above 0 the
// genre list must not be empty, since its size is the divisor.
QList<RankingInfo> rows(int n, const QList<int>& genres = {0}) {
    QList<RankingInfo> out;
    const qint64 t = QDateTime::currentSecsSinceEpoch() - 86400;
    for (int i = 0; i < n; ++i)
        out << row(QStringLiteral("番組%1").arg(i + 1), genres[i % genres.size()], t + i * 3600,
                   t + i * 3600 + 1800, i + 1, 100 - i);
    return out;
}

TEST(RankingCard, BadgesFollowThePositionAndStopAtTen) {
    // The badge is the position plus one, held between 1 and 10: index 8 gives rank9, index 11
    // stays at rank10 and -1 falls back to rank1.
    const struct {
        int index;
        const char* badge;
    } cases[] = {{0, "rank1"},   {1, "rank2"},   {8, "rank9"}, {9, "rank10"},
                 {10, "rank10"}, {11, "rank10"}, {-1, "rank1"}};
    for (const auto& c : cases)
        EXPECT_EQ(home::rankBadgePath(c.index),
                  QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(c.badge)))
            << c.index;
}

TEST(RankingCard, GenreChipsInTheOrderGenresFirstOccur) {
    // The repeated 12 gives one chip, placed where it first occurred. 12 and 14 share a label but
    // stay separate chips, because the value tells genres apart. An empty list still has the chip
    // for all genres.
    const struct {
        QList<int> genres;
        QList<GenreChip> chips;
    } cases[] = {
        {{12, 14, 3, 12}, {{kAllGenres, "すべて"}, {12, "未定義"}, {14, "未定義"}, {3, "ドラマ"}}},
        {{6, 6, 6}, {{kAllGenres, "すべて"}, {6, "映画"}}},
        {{}, {{kAllGenres, "すべて"}}},
        {{0, 13}, {{kAllGenres, "すべて"}, {0, "ニュース／報道"}, {13, "未定義"}}},
    };
    for (const auto& c : cases) {
        const QList<RankingInfo> list =
            c.genres.isEmpty() ? QList<RankingInfo>{} : rows(c.genres.size(), c.genres);
        const QList<GenreChip> chips = home::genreChipsOf(list);
        ASSERT_EQ(chips.size(), c.chips.size());
        for (int i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i].value, c.chips[i].value) << i;
            EXPECT_EQ(chips[i].label, c.chips[i].label) << i;
        }
    }
    EXPECT_EQ(home::rankingGenreLabel(-1), "-");
    // Genres 1 and 2 alternate over six rows, so genre 2 holds indexes 1, 3 and 5.
    EXPECT_EQ(home::filteredByGenre(rows(6, {1, 2}), 2).size(), 3);
    EXPECT_EQ(home::filteredByGenre(rows(6, {1, 2}), kAllGenres).size(), 6);
}

// The parameter picks the edition, true for TV. A test first calls make(), then lets the feed
// finish its own ranking fetch, and only then puts its own lists into the providers; a list set
// earlier could be replaced by that fetch.
class RankingSectionsTest : public HomeFeedTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        HomeFeedTest::SetUp();
        resetAppEnvForTests();
        // The edition is set before make() builds the view, so the view is created under the right
        // one.
        setAppEnv(tv() ? AppEnv{true, false} : AppEnv{false, true});
    }
    void TearDown() override {
        // The view holds the scope and a raw pointer to the clock, so it must be gone before the
        // base class disposes the scope.
        view.reset();
        resetAppEnvForTests();
        // The edition is process-wide; the desktop one is put back so that a TV run does not leak
        // into later tests.
        setAppEnv(AppEnv{false, true});
        HomeFeedTest::TearDown();
    }
    bool tv() const { return GetParam(); }
    void make() {
        HomeCoreViewParams p;
        p.clock = clock.get();
        p.tunerUrl = QStringLiteral("http://127.0.0.1:8000");  // the simulated tuner's device
        // Records each request for details in place of opening anything, so tests can check its
        // kind, its item and whether a ranking entry came along.
        p.cardHooks.showDetail = [this](LiveDetailKind kind, const QVariantMap& item,
                                        const std::optional<RankingInfo>& ranking, QWidget*) {
            details.push_back({kind, item, ranking});
        };
        view = std::make_unique<HomeCoreView>(*scope, std::move(p));
        view->resize(tv() ? 1600 : 1280, 1000);
        view->show();
    }
    // Polls until done() holds. The limit is passed on to waitUntil and is separate from the
    // manual clock.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return waitUntil(
            [&] {
                // Each poll moves the feed's clock by one second, so work scheduled on it falls
                // due quickly. How far the clock gets depends on the number of polls, so tests
                // must not rely on its exact value.
                clock->advance(1s);
                return done();
            },
            limit);
    }
    // Handles pending events without moving the manual clock. Several passes let an event that
    // posts another one take effect as well.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The edition is part of the file name, so the two parameter runs do not overwrite each
    // other's picture. A failed ASSERT here leaves only this helper, not the calling test.
    void shot(QWidget* w, const QString& name) {
        QDir().mkpath(outputDir());
        const QString path = outputDir() + "/" + name + (tv() ? "_tv" : "_desktop") + ".png";
        ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    // The loaded recordings of the simulated tuner.
    QList<QVariantMap> loadRecordings() {
        connectTuner(device());
        // ASSERT macros need a void function, so a timeout is recorded with EXPECT and the helper
        // still returns the list it finds.
        EXPECT_TRUE(run([&] { return view->engine().loadsCompleted() >= 1; }, 30s));
        waitForFeedRankings();
        return scope->read(contentListProvider).value();
    }
    // The feed's own daily fetch of the simulated rankings comes first; the test's lists
    // replace them.
    void waitForFeedRankings() {
        // Both rankings are awaited even when a test sets just one of them, since the view shows
        // both sections.
        EXPECT_TRUE(run([&] {
            return !scope->read(dovReservedRankingProvider).value().isEmpty() &&
                   !scope->read(dovPlayedRankingsProvider).value().isEmpty();
        }));
    }
    home::HomeSectionPlayRanking* section() const { return view->playRankingSection(); }
    // Keeps the file name with its extension, such as "rank10.svg", in card order.
    QStringList badges() const {
        QStringList out;
        for (auto* c : section()->cards()) out << c->badgePath().section('/', -1);
        return out;
    }
    int selectedChip() const { return section()->chipRow()->selected(); }

    // One recorded call of the showDetail hook. The ranking is empty when the card opened a
    // recording or guide programme it had found.
    struct Detail {
        LiveDetailKind kind;
        QVariantMap item;
        std::optional<RankingInfo> ranking;
    };
    // TearDown resets this explicitly; leaving it to the destructor would let it outlive the
    // disposed scope.
    std::unique_ptr<HomeCoreView> view;
    QList<Detail> details;
};

TEST_P(RankingSectionsTest, PlayRankingStartsOnTheDayAndARangeResetsTheGenre) {
    make();
    waitForFeedRankings();
    // Three genres over twelve rows give four rows each; genre 3 sits at indexes 1, 4, 7 and 10.
    auto list = rows(12, {0, 3, 6});
    // The monthly key is present with an empty list, so the test can compare that with a map that
    // has no keys at all.
    QMap<QString, QList<RankingInfo>> map{
        {"daily_null", list}, {"weekly_null", rows(7, {5})}, {"monthly_null", {}}};
    scope->read(dovPlayedRankingsProvider).set(map);
    // The title is checked as well as the size, because cards from the feed's own fetch could
    // satisfy the size alone.
    ASSERT_TRUE(run([&] {
        return section()->cards().size() == 12 && section()->cards()[0]->title() == "番組1";
    }));
    EXPECT_EQ(section()->selectedRange(), 0);
    EXPECT_EQ(selectedChip(), kAllGenres);
    EXPECT_TRUE(section()->rangeButtons()[0]->selected());
    // From the tenth card on the badge no longer changes, so the last three of twelve are equal.
    EXPECT_EQ(badges().mid(9), (QStringList{"rank10.svg", "rank10.svg", "rank10.svg"}));
    EXPECT_EQ(section()->cards()[0]->pointsText(), "100pt");
    view->scrollArea()->ensureWidgetVisible(section(), 0, 0);
    settle();
    shot(view.get(), "play_ranking_feed");

    // A genre: its four entries, the first with badge 1.
    auto chips = section()->chipRow()->buttons();
    ASSERT_EQ(chips.size(), 4);
    // Button 0 stands for all genres and the others follow in order of first occurrence, 0, 3, 6,
    // so button 2 is genre 3.
    QTest::mouseClick(chips[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(selectedChip(), 3);
    ASSERT_EQ(section()->cards().size(), 4);
    // The first row of genre 3 is the second of the whole list. Its badge is 1 all the same,
    // because badges count positions in the filtered list and ignore the entry's rank of 2.
    EXPECT_EQ(section()->cards()[0]->title(), "番組2");
    EXPECT_EQ(badges().front(), "rank1.svg");

    // Another range: its whole list under "すべて".
    QTest::mouseClick(section()->rangeButtons()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(section()->selectedRange(), 1);
    // The weekly rows are all of genre 5. If genre 3 had stayed selected, the section would now be
    // empty instead of showing seven cards.
    EXPECT_EQ(selectedChip(), kAllGenres);
    EXPECT_EQ(section()->cards().size(), 7);
    EXPECT_TRUE(section()->emptyLabel()->isHidden());

    // An empty range and a range the map lacks show "...".
    QTest::mouseClick(section()->rangeButtons()[2], Qt::LeftButton);
    settle();
    EXPECT_TRUE(section()->cards().isEmpty());
    EXPECT_FALSE(section()->emptyLabel()->isHidden());
    scope->read(dovPlayedRankingsProvider).set({});
    settle();
    // With no entries left, only the chip for all genres remains.
    EXPECT_EQ(section()->chipRow()->chips().size(), 1);
    EXPECT_FALSE(section()->emptyLabel()->isHidden());
}

TEST_P(RankingSectionsTest, PlayRankingCardsMatchTheLongestOverlappingRecording) {
    make();
    const QList<QVariantMap> recordings = loadRecordings();
    const QVariantMap* base = nullptr;
    // The loop takes references into the constant local list, so the pointer kept from it stays
    // valid for the rest of the test.
    for (const auto& m : recordings)
        if (store::ContentWrapper(m).scheduledStartTime() &&
            store::ContentWrapper(m).scheduledEndTime() && !m.value("title").toString().isEmpty()) {
            base = &m;
            break;
        }
    ASSERT_NE(base, nullptr) << "the simulated tuner has no recording with a guide time";
    const QString title = base->value("title").toString();
    const qint64 s = store::ContentWrapper(*base).scheduledStartTime()->toSecsSinceEpoch();
    const qint64 e = store::ContentWrapper(*base).scheduledEndTime()->toSecsSinceEpoch();
    // A second, longer recording of the same programme: the card takes it.
    QVariantMap longer = *base;
    // A different key makes this a second recording beside the original; apart from its larger
    // duration it is a copy, so the duration alone must decide between them.
    longer.insert("key", qint64(880001));
    longer.insert("target_duration", base->value("target_duration").toLongLong() + 600);
    scope->read(contentListProvider).addItem(longer);

    // The first entry has exactly the recording's title and times. The second is shifted by 86400
    // seconds, which shows that an equal title is not enough without overlapping times.
    const QList<RankingInfo> list{row(title, 7, s, e, 1, 40),
                                  // the same title a day later: no recording of it
                                  row(title, 7, s + 86400, e + 86400, 2, 30)};
    scope->read(dovPlayedRankingsProvider).set({{"daily_null", list}});
    // Look-ups answer later. Without waiting for both, the check that the second card has no
    // recording could pass merely because its answer was still pending.
    ASSERT_TRUE(run([&] {
        const auto cards = section()->cards();
        return cards.size() == 2 && cards[0]->lookedUp() && cards[1]->lookedUp();
    }));
    auto* matched = section()->cards()[0];
    ASSERT_TRUE(matched->relatedContent());
    // The added key proves that the longer copy was taken and not the simulator's original.
    EXPECT_EQ(matched->relatedContent()->value("key").toLongLong(), 880001);
    EXPECT_FALSE(section()->cards()[1]->relatedContent());
    // The recording's genre and channel, not the ranking's.
    EXPECT_TRUE(matched->genreLine().contains("  |  ")) << matched->genreLine().toStdString();
    EXPECT_EQ(matched->menuOptions().back(), PopupMenuOption::showProgramDetails);

    // A matched card opens the recording without a ranking entry; the unmatched one falls back to
    // the ranking's own data.
    matched->runOption(PopupMenuOption::showProgramDetails);
    section()->cards()[1]->runOption(PopupMenuOption::showProgramDetails);
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0].kind, LiveDetailKind::recProgram);
    EXPECT_FALSE(details[0].ranking);
    EXPECT_EQ(details[1].kind, LiveDetailKind::playedRanking);
    ASSERT_TRUE(details[1].ranking);
    // The shifted start shows that the details belong to the second entry, as both share a title.
    EXPECT_EQ(details[1].ranking->value("startEpoch").toLongLong(), s + 86400);

    // A failed recording: the details row says so.
    QVariantMap failed = longer;
    failed.insert("failRecordState", 1);
    // The failed version keeps the key, so the old item is removed first and the list holds that
    // key once.
    scope->read(contentListProvider).removeItem(QVariant(qint64(880001)));
    scope->read(contentListProvider).addItem(failed);
    // (a new entry: the card looks up again)
    RankingInfo again = list[0];
    // Only the count changes, from 40 to 41. Title and times still match the recording, so the new
    // look-up finds the failed version.
    again.insert("count", 41);
    scope->read(dovPlayedRankingsProvider).set({{"daily_null", {again}}});
    settle();
    ASSERT_TRUE(
        run([&] { return section()->cards().size() == 1 && section()->cards()[0]->lookedUp(); }));
    // The failure changes the last menu row from plain details to details with an error.
    EXPECT_EQ(section()->cards()[0]->menuOptions().back(),
              PopupMenuOption::showProgramDetailsWithError);
    view->scrollArea()->ensureWidgetVisible(section());
    settle();
    shot(view.get(), "play_ranking_matched");
}

// A card given another entry at its position forgets what it found for the old one, even
// when nothing is found for the new one.
TEST_P(RankingSectionsTest, AReusedCardForgetsThePreviousEntrysRecording) {
    make();
    const QList<QVariantMap> recordings = loadRecordings();
    ASSERT_FALSE(recordings.isEmpty());
    const auto& m = recordings.front();
    const auto s = store::ContentWrapper(m).scheduledStartTime();
    const auto e = store::ContentWrapper(m).scheduledEndTime();
    // The match needs both guide times, so a recording lacking either cannot serve here; the skip
    // ends the test body and TearDown still runs.
    if (!s || !e) GTEST_SKIP() << "the first simulated recording has no guide time";
    const QString title = m.value("title").toString();
    scope->read(dovPlayedRankingsProvider)
        .set({{"daily_null", {row(title, 0, s->toSecsSinceEpoch(), e->toSecsSinceEpoch(), 1, 9)}}});
    ASSERT_TRUE(run(
        [&] { return section()->cards().size() == 1 && section()->cards()[0]->relatedContent(); }));
    // This raw pointer is used again after the list changes. That depends on the section keeping
    // the card at position 0 and giving it the new entry, which the comparison below pins down.
    auto* card = section()->cards()[0];
    // Neither the title nor the times, which lie in 1970, fit a recording, so the look-up ends
    // empty.
    scope->read(dovPlayedRankingsProvider)
        .set({{"daily_null", {row(QStringLiteral("どこにもない番組"), 0, 1000, 2000, 1, 3)}}});
    // The title is awaited together with the flag, since the flag may still be set from the
    // previous entry.
    ASSERT_TRUE(run([&] { return card->title() == "どこにもない番組" && card->lookedUp(); }));
    EXPECT_EQ(section()->cards()[0], card);  // the same card, reused
    EXPECT_FALSE(card->relatedContent());
    card->runOption(PopupMenuOption::showProgramDetails);
    ASSERT_EQ(details.size(), 1);
    // Had the old recording been kept, this would have opened its details instead of those of the
    // ranking entry.
    EXPECT_EQ(details[0].kind, LiveDetailKind::playedRanking);
    EXPECT_EQ(details[0].item.value("title").toString(), "どこにもない番組");
}

// A guide programme of a channel of the simulated tuner, stored as the guide stores it.
store::VideoEPGInfoEntity storeProgramme(const QVariantMap& ch, int waveType, std::uint32_t id,
                                         const QString& title, const QDateTime& start,
                                         const QDateTime& end) {
    // The programme is built as a protobuf message and then converted by the store's own function,
    // so the returned entity also has the cached times that entryOf() reads.
    dovur::v1::VideoEPGInfo e;
    e.set_title(title.toStdString());
    e.set_eventid(id);
    e.set_wavetype(static_cast<std::uint32_t>(waveType));
    auto* st = e.mutable_stream();
    st->set_krnetworkid(static_cast<std::uint32_t>(ch.value("network_id").toLongLong()));
    st->set_krtsid(static_cast<std::uint32_t>(ch.value("ts_id").toLongLong()));
    st->set_krserviceid(static_cast<std::uint32_t>(ch.value("service_id").toLongLong()));
    st->set_krservicetype(1);
    st->set_krgenrecode(0x01000065);  // a genre code whose major genre is 6
    auto* b = e.mutable_epgbase();
    b->set_isvaliddata(true);
    *b->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(start);
    *b->mutable_scheduledendtime() = KorvaneConverter::fromJstDateTime(end);
    const store::VideoEPGInfoEntity entity = store::convertToVideoEPGInfoEntity(e);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A separate store object writes to the shared database. It lives only for this call; what
    // remains for the cards to find is the stored programme.
    store::EpgGuideStore guide(store::DatabaseService::instance().database(),
                               [now] { return now.addDays(-1); });
    // The programme is filed under an index made from the transport stream id and the service id,
    // so both must be set on the stream before this point.
    guide.saveEpgsIfChanged(store::channelIndex(st->krtsid(), st->krserviceid()), {entity},
                            now.addDays(-1));
    return entity;
}

// Turns a stored programme into the ranking entry that should find it, with the same title, times
// and service. Title, stream and cached start must be present, while an absent end becomes 0. The
// entity's wave type counts from 1 and the row's wave from 0, so BS goes from 2 to 1.
RankingInfo entryOf(const store::VideoEPGInfoEntity& e, int rank) {
    return row(*e.title, store::majorGenre(e.stream->krGenreCode),
               e.scheduledStartTimeCache->toSecsSinceEpoch(),
               e.scheduledEndTimeCache ? e.scheduledEndTimeCache->toSecsSinceEpoch() : 0, rank,
               50 - rank, static_cast<int>(e.waveType) - 1,
               static_cast<quint32>(e.stream->krServiceId));
}

// Adds a guide programme and access to the reservation ranking. As a parameterized suite of its
// own it needs its own instantiation at the end.
class RecRankingTest : public RankingSectionsTest {
  protected:
    home::HomeSectionRecRanking* rec() const { return view->recRankingSection(); }
    // Connects, and stores a BS programme tomorrow at 21:00 Japan time.
    std::optional<store::VideoEPGInfoEntity> guideProgramme() {
        // Called for the connection and the loaded data it leaves behind; the returned list is not
        // needed.
        loadRecordings();
        const auto bs = scope->read(channelListProviderBS).value();
        if (bs.isEmpty()) return std::nullopt;
        const QTimeZone jst("Asia/Tokyo");
        // Tomorrow is counted from the date in Japan. At 16:00 UTC it is already 01:00 of the next
        // day there, so the UTC date would give a different day.
        const QDate day = QDateTime::currentDateTimeUtc().toTimeZone(jst).date().addDays(1);
        const QDateTime start(day, QTime(21, 0), jst);
        // A service of the BS network that the tuner's own guide updates never replace (and
        // that no channel of the user carries: the dialog gets no channel number or name).
        QVariantMap ch = bs.front();
        ch.insert("service_id", 4999);
        // 5400 seconds make the 90 minutes that the sent reservation is checked against later.
        return storeProgramme(ch, 2, 47001, QStringLiteral("ランキング特番"), start,
                              start.addSecs(5400));
    }
    // Meant to be polled: it returns null until a dialog is visible and has finished loading. A
    // dialog that is already closing is passed over, so a test does not click into one that is
    // about to go.
    QWidget* reserveDialog() {
        for (auto* d : view->findChildren<QWidget*>(QStringLiteral("reserveDialog"))) {
            auto* o = qobject_cast<ui::DialogOverlay*>(d->parentWidget());
            if (o && o->isVisible() && !o->isClosing() && d->property("loaded").toBool()) return d;
        }
        return nullptr;
    }
};

TEST_P(RecRankingTest, TenCardsAGenresThreeAndDotsForNone) {
    make();
    waitForFeedRankings();
    // Ten genres repeat three times over thirty entries.
    QList<RankingInfo> list = rows(30, {0, 5, 8, 0, 5, 8, 0, 5, 8, 1});
    // Genre 1 occurs three times (positions 9, 19, 29).
    scope->read(dovReservedRankingProvider).set(list);
    // The section stops at ten cards although the list has thirty entries.
    ASSERT_TRUE(
        run([&] { return rec()->cards().size() == 10 && rec()->cards()[0]->title() == "番組1"; }));
    QStringList badges;
    for (auto* c : rec()->cards()) badges << c->badgePath().section('/', -1).section('.', 0, 0);
    EXPECT_EQ(badges, (QStringList{"rank1", "rank2", "rank3", "rank4", "rank5", "rank6", "rank7",
                                   "rank8", "rank9", "rank10"}));
    const auto chips = rec()->chipRow()->chips();
    // Four different genres plus the chip for all; genre 1 occurs last and so takes the last
    // place.
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips[4].value, 1);
    QTest::mouseClick(rec()->chipRow()->buttons()[4], Qt::LeftButton);
    settle();
    // Two of the three matches lie beyond the tenth entry, so the genre must be filtered before
    // the list is cut to ten. The other order would leave a single card.
    ASSERT_EQ(rec()->cards().size(), 3);
    EXPECT_EQ(rec()->cards()[0]->title(), "番組10");
    // The tenth entry of the whole list becomes the first of its genre and gets badge 1.
    EXPECT_EQ(rec()->cards()[0]->badgePath(), "assets/icons/rank1.svg");
    view->scrollArea()->ensureWidgetVisible(rec(), 0, 0);
    settle();
    shot(view.get(), "rec_ranking_genre");
    scope->read(dovReservedRankingProvider).set({});
    settle();
    EXPECT_TRUE(rec()->cards().isEmpty());
    EXPECT_FALSE(rec()->emptyLabel()->isHidden());
}

TEST_P(RecRankingTest, AProgrammeOfTheGuideIsReservedAsTheGuideHasIt) {
    make();
    const auto bs = guideProgramme();
    ASSERT_TRUE(bs) << "the simulated tuner has no BS channel";
    // The second entry has a title the guide does not know and times in 1970, so its look-up must
    // come back empty.
    scope->read(dovReservedRankingProvider)
        .set({entryOf(*bs, 1), row(QStringLiteral("ガイドにない番組"), 5, 1000, 5000, 2, 3)});
    // Besides both look-ups, the reservation list has to finish loading, because the menu rows
    // checked below depend on it.
    ASSERT_TRUE(run([&] {
        const auto c = rec()->cards();
        return c.size() == 2 && c[0]->title() == *bs->title && c[0]->lookedUp() &&
               c[1]->lookedUp() &&
               !scope->read(reservations::reservationEventSetProvider).value().loading;
    }));
    auto* found = rec()->cards()[0];
    auto* missing = rec()->cards()[1];
    ASSERT_TRUE(found->epgItem());
    EXPECT_FALSE(missing->epgItem());
    EXPECT_FALSE(missing->relatedContent());
    EXPECT_EQ(found->menuOptions().last(), PopupMenuOption::showProgramDetails);
    // Only a programme found in the guide can be reserved; the ranking entry alone does not offer
    // it.
    EXPECT_TRUE(found->menuOptions().contains(PopupMenuOption::createReservation));
    EXPECT_FALSE(missing->menuOptions().contains(PopupMenuOption::createReservation));
    // The programme not in the guide: like (once fetched) and details, as the ranking has it.
    missing->runOption(PopupMenuOption::showProgramDetails);
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details[0].kind, LiveDetailKind::reservedRanking);
    ASSERT_TRUE(details[0].ranking);
    found->runOption(PopupMenuOption::showProgramDetails);
    ASSERT_EQ(details.size(), 2);
    // A card with a guide programme opens the channel's programme, not the ranking entry.
    EXPECT_EQ(details[1].kind, LiveDetailKind::channelProgram);
    view->scrollArea()->ensureWidgetVisible(rec(), 0, 0);
    settle();
    shot(view.get(), "rec_ranking_feed");

    // The reservation the card makes.
    const auto item = home::rankingReservationItem(*bs, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0);
    ASSERT_TRUE(item);
    // This only opens the dialog; the tuner gets the request after the button in it is pressed.
    found->runOption(PopupMenuOption::createReservation);
    QWidget* dialog = nullptr;
    // The predicate stores what it finds, so the dialog is at hand as soon as the wait succeeds.
    ASSERT_TRUE(run([&] { return (dialog = reserveDialog()) != nullptr; }));
    shot(view.get(), "rec_ranking_reserve_dialog");
    // The button is made anew once the tuner's storage is known.
    ui::CommonButton* reg = nullptr;
    // The button is searched for on each poll, since a pointer from an earlier poll could refer to
    // the one that was replaced.
    ASSERT_TRUE(run([&] {
        reg = dialog->findChild<ui::CommonButton*>(QStringLiteral("reserveRegisterButton"));
        return reg && reg->isEnabled() && reg->isVisible();
    }));
    QTest::mouseClick(reg, Qt::LeftButton);
    ASSERT_TRUE(run([&] { return !tuner.callsTo("FuncXSRCreateRecordSchedule").isEmpty(); }));
    dovur::v1::XSRCreateRecordScheduleRequest sent;
    // The simulator records requests as protobuf text, so the last one is parsed back into a
    // message before its fields are compared.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        tuner.callsTo("FuncXSRCreateRecordSchedule").last().request.toStdString(), &sent));
    const auto& r = sent.item();
    // The reservation is new, so it carries id 0.
    EXPECT_EQ(r.id(), 0u);
    EXPECT_EQ(r.srsclass(), dovur::v1::DMS_X_SRS_CLASS_EPG);
    EXPECT_EQ(r.tracksepg(), 1u);
    EXPECT_EQ(r.repeat(), 0u);
    EXPECT_EQ(r.rectunerno(), 0u);
    // The input source follows from wave type 2 of the stored programme.
    EXPECT_EQ(r.inputsource(), dovur::v1::DMS_X_SRS_SOURCE_BS);
    EXPECT_EQ(r.eventid(), static_cast<quint32>(bs->eventId));
    EXPECT_EQ(r.serviceid(), static_cast<quint32>(bs->stream->krServiceId));
    // The start is the programme's tuner time: 21:00 on the tuner's wall clock.
    EXPECT_EQ(r.starttime().seconds(), item->starttime().seconds());
    // The seconds hold Japan's wall-clock time as if it were UTC. Read as UTC they must show
    // 21:00; the real instant would show 12:00.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(r.starttime().seconds(), Qt::UTC).time(), QTime(21, 0));
    EXPECT_EQ(r.duration(), 5400u);
    EXPECT_EQ(r.duration(), item->duration());
    EXPECT_EQ(r.title(), bs->title->toStdString());
    // Once the list is back the card shows its reservation.
    ASSERT_TRUE(run([&] { return found->reserved(); }, 30s));
    // Which of the two rows appears depends on the state the simulator has given the reservation
    // by now, so either is accepted.
    EXPECT_TRUE(found->menuOptions().contains(PopupMenuOption::editReservation) ||
                found->menuOptions().contains(PopupMenuOption::deleteReservation));
    EXPECT_FALSE(found->contentsInfoLabel().isEmpty());
}

// The rows follow the tuner's reservations of the programme: an editable one that overlaps
// another shows the overlap mark, edit and the overlap check; one no longer idle only delete.
TEST_P(RecRankingTest, TheReservationStateDecidesTheRows) {
    make();
    const auto bs = guideProgramme();
    ASSERT_TRUE(bs) << "the simulated tuner has no BS channel";
    // Starts from the item the card itself would send and changes only what the case needs, so
    // service, time and duration fit the programme. Reading the optional directly is fine because
    // the stored programme has both a start and an end.
    auto reservation = [&](std::uint32_t id, std::uint32_t service, dovur::v1::DMS_X_SRS_STATE st) {
        auto r = *home::rankingReservationItem(*bs, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0);
        r.set_id(id);
        r.set_state(st);
        r.set_serviceid(service);
        r.set_maxrecordcount(1);
        if (st != dovur::v1::DMS_X_SRS_STATE_IDLE) {
            // The simulator moves only one-off reservations with its clock; a repeating one
            // keeps the state it is given.
            r.set_repeat(127);
            r.set_maxrecordcount(10);
        }
        return r;
    };
    // Replaces the simulator's reservations and fetches the list at once through the same function
    // the app uses, so the providers hold the new state when this returns.
    auto load = [&](dovur::v1::DMS_X_SRS_STATE st) {
        tuner.mutateScenario([&](sim::SimScenario& s) {
            s.clear_reservations();
            *s.add_reservations() = reservation(901, bs->stream->krServiceId, st);
            // Another service at the same time: the two overlap.
            *s.add_reservations() = reservation(902, 4998, dovur::v1::DMS_X_SRS_STATE_IDLE);
        });
        auto f = reservations::updateRecordScheduleList(
            QStringLiteral("http://127.0.0.1:8000"),
            reservations::ScheduleRef{scope.get(), std::make_shared<ProviderStateReader>(*scope)});
        EXPECT_TRUE(run([&] { return f.isFinished(); }));
    };
    // Loaded before the ranking is set, so the reservation is already known when the card appears.
    load(dovur::v1::DMS_X_SRS_STATE_IDLE);
    scope->read(dovReservedRankingProvider).set({entryOf(*bs, 1)});
    ASSERT_TRUE(run([&] {
        const auto c = rec()->cards();
        return c.size() == 1 && c[0]->title() == *bs->title && c[0]->reserved();
    }));
    auto* card = rec()->cards()[0];
    EXPECT_TRUE(card->editable());
    EXPECT_TRUE(card->isOverlapped());
    QList<PopupMenuOption> rows = card->menuOptions();
    // The like row depends on a vendor answer that may or may not have arrived, so it is taken out
    // before the exact comparison.
    rows.removeAll(PopupMenuOption::like);
    EXPECT_EQ(rows, (QList<PopupMenuOption>{PopupMenuOption::editReservation,
                                            PopupMenuOption::checkOverlapped,
                                            PopupMenuOption::showProgramDetails}));
    EXPECT_EQ(card->contentsInfoLabel(), QStringList{"assets/icons/icon_yoyaku_overlap.svg"});
    if (tv()) {
        // On the TV edition a press opens the action menu with the same rows, in order.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        ASSERT_TRUE(run([&] { return card->actionMenu()->isOpen(); }));
        settle();
        QList<QWidget*> rowWidgets;
        // Searches the widgets of the whole application; the visibility check keeps rows of menus
        // that are not open out of the result.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "actionMenuRow" && w->isVisible()) rowWidgets << w;
        // Top to bottom as drawn.
        std::sort(rowWidgets.begin(), rowWidgets.end(), [](QWidget* a, QWidget* b) {
            // allWidgets() has no defined order, so screen height is what makes the comparison
            // with the menu options meaningful.
            return a->mapToGlobal(QPoint(0, 0)).y() < b->mapToGlobal(QPoint(0, 0)).y();
        });
        QStringList shown;
        for (QWidget* w : rowWidgets) shown << w->accessibleName();
        QStringList expected;
        // Taken from the card's current options with the like row included, because the open menu
        // may show it too.
        for (PopupMenuOption o : card->menuOptions()) expected << ui::optionLabel(o);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(shown.contains("予約重複を確認"));
        // The edit row has the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->accessibleName(), ui::optionLabel(PopupMenuOption::editReservation));
        shot(view.get(), "rec_ranking_tv_menu");
        card->actionMenu()->close();
        ASSERT_TRUE(run([&] { return !card->actionMenu()->isOpen(); }));
        // Opened again it holds this opening's rows only, and its details row opens them.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        ASSERT_TRUE(run([&] { return card->actionMenu()->isOpen(); }));
        settle();
        // Plain event processing outside a running event loop does not carry out deleteLater().
        // Sending these events by hand removes the first opening's rows, which the count below
        // would otherwise include, as it does not check visibility.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int again = 0;
        QWidget* detailsRow = nullptr;
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() != "actionMenuRow") continue;
            ++again;
            if (w->accessibleName() == ui::optionLabel(PopupMenuOption::showProgramDetails))
                detailsRow = w;
        }
        EXPECT_EQ(again, expected.size());
        ASSERT_NE(detailsRow, nullptr);
        // Details were possibly recorded before, so the check is for one more and not for a fixed
        // number.
        const qsizetype before = details.size();
        QTest::keyClick(detailsRow, Qt::Key_Return);
        ASSERT_TRUE(run([&] { return !card->actionMenu()->isOpen(); }));
        ASSERT_EQ(details.size(), before + 1);
        EXPECT_EQ(details.last().kind, LiveDetailKind::channelProgram);
    }

    // Only the reservations change; the ranking entry stays the same, so the card has to follow
    // the tuner's state on its own.
    load(dovur::v1::DMS_X_SRS_STATE_RUNNING);
    ASSERT_TRUE(run([&] { return card->reserved() && !card->editable(); }));
    rows = card->menuOptions();
    rows.removeAll(PopupMenuOption::like);
    // The other reservation still overlaps, yet the edit and overlap rows are gone because this
    // one can no longer be edited.
    EXPECT_EQ(rows, (QList<PopupMenuOption>{PopupMenuOption::deleteReservation,
                                            PopupMenuOption::showProgramDetails}));
}

// The guide look-up answers later, off the loop: whichever of two quickly given entries
// answers first, the card ends with the newest entry's programme.
TEST_P(RecRankingTest, TheNewestEntrysProgrammeStaysWhicheverLookUpAnswersFirst) {
    make();
    const auto first = guideProgramme();
    ASSERT_TRUE(first) << "the simulated tuner has no BS channel";
    QVariantMap ch = scope->read(channelListProviderBS).value().front();
    // The same service that guideProgramme() used, so the two programmes differ by event id, title
    // and day but not by channel.
    ch.insert("service_id", 4999);
    const auto second = storeProgramme(ch, 2, 47002, QStringLiteral("もうひとつの特番"),
                                       first->epgBase->scheduledStartTime->addDays(1),
                                       first->epgBase->scheduledEndTime->addDays(1));
    scope->read(dovReservedRankingProvider).set({entryOf(*first, 1)});
    ASSERT_TRUE(run([&] { return rec()->cards().size() == 1 && rec()->cards()[0]->lookedUp(); }));
    auto* card = rec()->cards()[0];
    // The card holds the first entry: each round gives it another, then the first again.
    for (int round = 0; round < 4; ++round) {
        const store::VideoEPGInfoEntity& older = second;
        const store::VideoEPGInfoEntity& newer = *first;
        // No events are handled between the two calls, so the answer for the older entry cannot be
        // delivered before the newer entry is set.
        card->setEntry(entryOf(older, 1), 0);
        card->setEntry(entryOf(newer, 1), 0);
        // Setting an entry clears the earlier result at once, without waiting for an answer.
        EXPECT_FALSE(card->lookedUp());
        EXPECT_FALSE(card->epgItem());
        ASSERT_TRUE(run([&] { return card->lookedUp(); }));
        // Every look-up still running has answered too.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers answers still queued by finished look-ups. A late one for the older entry would
        // replace the card's programme here if the card accepted it.
        settle();
        ASSERT_TRUE(card->epgItem()) << newer.title->toStdString();
        EXPECT_EQ(card->epgItem()->eventId, newer.eventId);
        // A found guide programme also counts as related content, though no recording belongs to
        // it.
        EXPECT_EQ(card->relatedContent().has_value(), true);
    }
}

// A card that goes (its entry gone, or the whole feed) before its look-up answers is left
// alone by the answer.
TEST_P(RecRankingTest, ACardGoneBeforeItsLookUpAnswersIsLeftAlone) {
    make();
    const auto bs = guideProgramme();
    ASSERT_TRUE(bs) << "the simulated tuner has no BS channel";
    scope->read(dovReservedRankingProvider).set({entryOf(*bs, 1)});
    // Waits for the card only and not for its look-up, so that the look-up may still be running
    // when the list is emptied.
    ASSERT_TRUE(run([&] { return rec()->cards().size() == 1; }));
    // A QPointer turns null when the card is deleted, which makes the deletion observable; a raw
    // pointer would dangle.
    QPointer<home::RecRankingInfoCard> card(rec()->cards()[0]);
    // The list empties: the card is deleted while its look-up runs.
    scope->read(dovReservedRankingProvider).set({});
    ASSERT_TRUE(run([&] { return card.isNull(); }));
    // Lets the background look-up finish, and the event passes after it deliver its answer while
    // the card no longer exists.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_TRUE(rec()->cards().isEmpty());

    // The whole feed goes while ten cards look up.
    QList<RankingInfo> ten;
    // The same programme ten times with different ranks, so ten look-ups can run side by side.
    for (int i = 0; i < 10; ++i) ten << entryOf(*bs, i + 1);
    scope->read(dovReservedRankingProvider).set(ten);
    ASSERT_TRUE(run([&] { return rec()->cards().size() == 10; }));
    // Again there was no wait for the look-ups, so the view may go while they run.
    view.reset();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    // A section made anew on the same scope (without a feed of its own, whose daily fetch
    // would replace the list) finds the programme for each of its cards.
    scope->read(dovReservedRankingProvider).set(ten);
    // The section's context keeps the address of these hooks, so they are declared first and
    // destroyed after it.
    const home::LiveCardHooks hooks;
    home::HomeSectionRecRanking again(home::LiveCardContext{
        scope.get(), clock.get(), &hooks, QStringLiteral("http://127.0.0.1:8000")});
    ASSERT_TRUE(run([&] {
        const auto c = again.cards();
        // All ten cards must find the shared programme, which shows that the cancelled round left
        // the look-up usable.
        return c.size() == 10 && std::all_of(c.begin(), c.end(), [](auto* k) {
                   return k->lookedUp() && k->epgItem().has_value();
               });
    }));
}

// A programme whose guide entry has no scheduled end offers no reservation.
TEST(RecRankingItem, NoReservationWithoutAScheduledRange) {
    // Built by hand, without a database or simulator, because the function only needs the entity
    // and its two settings.
    store::VideoEPGInfoEntity p;
    p.title = QStringLiteral("終わりのない番組");
    p.waveType = 3;
    p.stream = store::VideoKRStreamPropEntity{};
    p.epgBase = store::VideoEPGBasePropEntity{};
    p.epgBase->scheduledStartTime = QDateTime(QDate(2025, 6, 5), QTime(21, 0), Qt::UTC);
    // Title, stream and start are set, so the absent end is the only reason to get no item.
    EXPECT_FALSE(home::rankingReservationItem(p, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 0));
    p.epgBase->scheduledEndTime = QDateTime(QDate(2025, 6, 5), QTime(22, 0), Qt::UTC);
    // The last argument comes back as the cloud storage flag; the card test above passes 0 and
    // this one 1.
    const auto item = home::rankingReservationItem(p, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->inputsource(), dovur::v1::DMS_X_SRS_SOURCE_CS);
    // From 21:00 to 22:00 is 3600 seconds.
    EXPECT_EQ(item->duration(), 3600u);
    EXPECT_EQ(item->usecloudstorage(), 1u);
    EXPECT_EQ(item->starttime().seconds(),
              KorvaneConverter::fromJstDateTime(*p.epgBase->scheduledStartTime).seconds());
}

// Runs each test once per edition, with names ending in "desktop" for false and "tv" for true.
INSTANTIATE_TEST_SUITE_P(Editions, RecRankingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

// The derived suite's instantiation does not cover this one, so the playback ranking tests need
// their own.
INSTANTIATE_TEST_SUITE_P(Editions, RankingSectionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

}  // namespace
}  // namespace korvane::test

// The local search's in-memory index against the database queries it stands in for: one
// store, one table of queries, the same ids in the same order and the same rows.

#include "store/search/local_search.h"
#include "search_fixture.h"
#include "store/guide/epg_guide_store.h"
#include "store/recordings/content_helper.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

using namespace korvane;
using namespace korvane::store;
using namespace korvane::test;
using namespace korvane::test::search_fixture;

namespace {

// Waits on the loop for a future, at most a few seconds.
template <class T>
void await(Future<T>& f) {
    QEventLoop loop;
    f.finally([&] { loop.quit(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}
QString describe(const VideoEPGInfoEntity& e) {
    QString out = QStringLiteral("%1 %2 %3").arg(e.id).arg(e.titleHalfWidth.value_or("-"));
    if (e.epgBase) {
        out += QStringLiteral(" base %1 %2 %3 %4")
                   .arg(e.epgBase->id)
                   .arg(e.epgBase->scheduledStartTime->toString(Qt::ISODate))
                   .arg(e.epgBase->dcDescription.value_or("-"))
                   .arg(e.epgBase->aribLongDescriptionHalfWidth.value_or("-"));
    }
    return out;
}

struct Query {
    const char* name;
    const char* text;
    std::optional<qint64> genre;
};

const Query kGuideQueries[] = {
    {"common word", "ニュース", {}},
    {"cast name", "山田太郎", {}},
    {"rare title", "珍品", {}},
    {"three words", "ニュース 天気 7", {}},
    {"one kanji", "旅", {}},
    {"two kanji", "料理", {}},
    {"full-width letters", "ＭＩＮＡＴＯ", {}},
    {"ASCII in another case", "MiNaTo", {}},
    {"full-width in the stored short text", "ＡＢＣ", {}},
    {"ideographic space between words", "ニュース　天気", {}},
    {"no hit", "存在しない番組", {}},
    {"empty keyword", "", {}},
    {"only white space", " \t　", {}},
    {"genre filter", "ニュース", 1},
    {"genre filter, empty keyword", "", 5},
    {"no genre filter below 0", "料理", -1},
    {"percent", "%", {}},
    {"underscore", "off_sale", {}},
    {"backslash", "\\", {}},
    {"only wildcards", "%_%", {}},
    {"a word inside another", "ニュー ニュース", {}},
};

// A programme's series: the title alone, shared and relaying events too.
struct SeriesQuery {
    const char* name;
    const char* text;
    // Without the broadcast of the first event found with no exception; or of a broadcast
    // no stored event has.
    enum class Except { none, firstHit, nobody } except = Except::none;
};

const SeriesQuery kSeriesQueries[] = {
    {"common word, shared and relaying too", "ニュース"},
    {"the whole title", "ニュース７"},
    {"a word also in the descriptions", "天気"},
    {"only in a description", "山田太郎"},
    {"only in the long description", "料理研究家"},
    {"only in the short text", "ＡＢＣ"},
    {"only in the broadcaster's name", "テスト"},
    {"two words in the title", "ニュース 天気"},
    {"words of two fields", "ニュース 天気 7"},
    {"one kanji", "旅"},
    {"full-width letters", "ＭＩＮＡＴＯ"},
    {"ASCII in another case", "MiNaTo"},
    {"ideographic space between words", "ニュース　天気"},
    {"empty keyword", ""},
    {"only white space", " \t　"},
    {"percent", "%"},
    {"underscore in a description", "off_sale"},
    {"backslash", "\\"},
    {"only wildcards", "%_%"},
    {"a word inside another", "ニュー ニュース"},
    {"no hit", "存在しない番組"},
    {"without its own broadcast", "ニュース", SeriesQuery::Except::firstHit},
    {"empty, without its own broadcast", "", SeriesQuery::Except::firstHit},
    {"without a broadcast not stored", "ニュース", SeriesQuery::Except::nobody},
};

class LocalSearchTest : public StoreTest {
  protected:
    LocalSearchIndex& index() { return *DatabaseService::instance().searchIndex(); }

    // The series query as the detail page's rows ran it before the index: the database's
    // title query with details, sorted, then the broadcast left out.
    static std::vector<VideoEPGInfoEntity> seriesInDatabase(
        SQLite::Database& db, const QString& text,
        const std::optional<search_index::BroadcastKey>& except) {
        std::vector<VideoEPGInfoEntity> out;
        for (VideoEPGInfoEntity& e : searchEpgInfoInDatabase(db, text, kNow)) {
            const bool same = except && e.stream && e.waveType == except->waveType &&
                              e.stream->krNetworkId == except->networkId &&
                              e.stream->krServiceId == except->serviceId &&
                              e.stream->krTsId == except->tsId && e.eventId == except->eventId;
            if (!same) out.push_back(std::move(e));
        }
        return out;
    }

    void expectSeriesEquivalent(const char* when) {
        for (const SeriesQuery& q : kSeriesQueries) {
            SCOPED_TRACE(std::string(when) + ": series, " + q.name);
            const QString text = QString::fromUtf8(q.text);
            std::optional<search_index::BroadcastKey> except;
            if (q.except == SeriesQuery::Except::firstHit) {
                const auto all = seriesInDatabase(db(), text, std::nullopt);
                if (!all.empty()) except = broadcastKeyOf(all.front());
            } else if (q.except == SeriesQuery::Except::nobody) {
                except = search_index::BroadcastKey{9, 4, 1024, 32736, 1};
            }
            const auto viaSql = seriesInDatabase(db(), text, except);
            const SeriesSearch search{text, except, kNow};
            const std::vector<qint64> ids = index().seriesIds(search);
            ASSERT_EQ(ids, index().sqlSeriesIds(search));
            const auto rows = index().guideRows(ids, 0, ids.size());
            ASSERT_EQ(rows.size(), viaSql.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(describe(rows[i]), describe(viaSql[i]));
                EXPECT_TRUE(epgInfoIdentical(rows[i], viaSql[i]));
            }
        }
    }

    // Same ids, order and rows from the index as from the database query, for every query.
    void expectGuideEquivalent(const char* when) {
        for (const Query& q : kGuideQueries) {
            SCOPED_TRACE(std::string(when) + ": " + q.name);
            const GuideSearch search{QString::fromUtf8(q.text), q.genre, kNow};
            const auto viaSql = searchEpgForScreenInDatabase(db(), search.text, q.genre, kNow);
            const std::vector<qint64> ids = index().guideIds(search);
            ASSERT_EQ(ids, index().sqlGuideIds(search));
            const auto rows = index().guideRows(ids, 0, ids.size());
            ASSERT_EQ(rows.size(), viaSql.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(describe(rows[i]), describe(viaSql[i]));
                EXPECT_TRUE(epgInfoIdentical(rows[i], viaSql[i]));
            }
        }
        expectSeriesEquivalent(when);
    }
};

TEST_F(LocalSearchTest, GuideIndexFindsWhatTheDatabaseQueryFinds) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 6);
    index().buildNow();
    ASSERT_TRUE(index().guideReady());
    expectGuideEquivalent("after the first read");
    // The fixture is not trivial: each kind of query finds something, or nothing on purpose.
    EXPECT_EQ(index().guideIds({"珍品", {}, kNow}).size(), 6u);
    EXPECT_TRUE(index().guideIds({"存在しない番組", {}, kNow}).empty());
    EXPECT_EQ(index().guideIds({"", {}, kNow}).size(), 6u * 9u);
    // The series query looks at titles alone and counts shared and relaying events.
    EXPECT_EQ(index().seriesIds({"", {}, kNow}).size(), 6u * 11u);
    EXPECT_EQ(index().seriesIds({"ニュース", {}, kNow}).size(), 6u * 4u);
    EXPECT_TRUE(index().seriesIds({"山田太郎", {}, kNow}).empty());
    const auto news = index().seriesIds({"ニュース", {}, kNow});
    const auto own = broadcastKeyOf(index().guideRows(news, 0, 1).at(0));
    EXPECT_EQ(index().seriesIds({"ニュース", own, kNow}).size(), news.size() - 1);
    EXPECT_FALSE(index().guideIds({"山田太郎", {}, kNow}).empty());

    // The writer keeps it current: a refetch that moves every programme, and a new channel.
    writer.clearEpgCacheByTsId(32736);
    saveGuide(writer, 7, 100);
    expectGuideEquivalent("after a refetch");

    // The retention pass.
    EpgGuideStore later(db(), [] { return kNow.addDays(2); });
    EXPECT_GT(later.removeOldEpgData(), 0);
    expectGuideEquivalent("after the retention pass");

    DatabaseService::instance().clearAllCollections();
    EXPECT_TRUE(index().guideIds({"", {}, kNow}).empty());
    saveGuide(writer, 2, 500);
    expectGuideEquivalent("after the reset");
}

// The short description is matched in its half-width copy like the other texts: full-width
// letters stored there are found by either width of the word, through the first read and
// through the writer's updates alike.
TEST_F(LocalSearchTest, FullWidthLettersOfTheShortDescriptionAreFound) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 3);
    const auto check = [&](const char* when) {
        for (const char* word : {"ＡＢＣ", "abc", "Abc"}) {
            SCOPED_TRACE(std::string(when) + ": " + word);
            const GuideSearch search{QString::fromUtf8(word), {}, kNow};
            EXPECT_EQ(index().guideIds(search).size(), 3u);
            EXPECT_EQ(index().sqlGuideIds(search).size(), 3u);
            EXPECT_EQ(searchEpgForScreenInDatabase(db(), search.text, {}, kNow).size(), 3u);
        }
    };
    index().buildNow();
    check("after the first read");
    writer.clearEpgCacheByTsId(32736);
    saveGuide(writer, 3, 100);
    check("after a refetch");
}

// A scan's hits carry the ids, times, genre, wave and service of their rows, in the order of
// the ids; the recordings' hits their key, service and length.
TEST_F(LocalSearchTest, HitsCarryWhatTheScreenGroupsBy) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 6);
    saveRecordings();
    index().buildNow();
    for (const Query& q : kGuideQueries) {
        SCOPED_TRACE(q.name);
        const GuideSearch search{QString::fromUtf8(q.text), q.genre, kNow};
        const auto hits = index().guideHits(search);
        EXPECT_EQ(hits, index().sqlGuideHits(search));
        const auto rows = index().guideRows(search_index::idsOf(hits), 0, hits.size());
        ASSERT_EQ(rows.size(), hits.size());
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(hits[i], guideHitOf(rows[i]));
    }
    const auto hits = index().contentHits({"", {}});
    ASSERT_EQ(hits.size(), 30u);
    const auto rows = index().contentRows(search_index::idsOf(hits), 0, hits.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(hits[i], contentHitOf(rows[i]));
    EXPECT_EQ(hits, index().sqlContentHits({"", {}}));
    // Lengths in stored order, as the database query gives them.
    for (const DurationSearch d : {DurationSearch{3600, true}, DurationSearch{3600, false},
                                   DurationSearch{0, true}, DurationSearch{7201, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(d.seconds).arg(d.atLeast).toStdString());
        EXPECT_EQ(index().durationHits(d), index().sqlDurationHits(d));
    }
    EXPECT_EQ(index().durationHits({3600, true}).size(), 22u);
    EXPECT_EQ(index().durationHits({3600, false}).size(), 16u);
    EXPECT_TRUE(index().durationHits({7201, true}).empty());
}

// A guide scan split over several threads gives the hits of one thread, in the same order,
// with more threads than groups too; a cancelled scan gives none.
TEST_F(LocalSearchTest, AGuideScanOverSeveralThreadsGivesTheSameHits) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 6);
    index().buildNow();
    const auto snapshot = index().guideSnapshot();
    ASSERT_GT(snapshot->segments.size(), 2u);
    const std::atomic<bool> cancelled{true};
    for (const Query& q : kGuideQueries) {
        SCOPED_TRACE(q.name);
        const auto query = LocalSearchIndex::guideQuery({QString::fromUtf8(q.text), q.genre, kNow});
        const auto one = search_index::scanGuideHits(*snapshot, query);
        for (int threads : {2, 3, 4, 1000}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(search_index::scanGuideHits(*snapshot, query, nullptr, threads), one);
            EXPECT_TRUE(search_index::scanGuideHits(*snapshot, query, &cancelled, threads).empty());
        }
    }
}

TEST_F(LocalSearchTest, EventsOutsideAnyGroupAreFoundToo) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 2);
    db().exec("DELETE FROM video_epg_info_entity_group_items WHERE entity_id % 2 = 0");
    index().buildNow();
    expectGuideEquivalent("with loose events");
}

TEST_F(LocalSearchTest, ASaveWhileTheIndexIsBeingReadIsNotLost) {
    // One channel with more events than the index reads in one turn of the loop.
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    const auto batch = [](qint64 firstEvent, int minutes) {
        std::vector<VideoEPGInfoEntity> out;
        for (int i = 0; i < 600; ++i)
            out.push_back(entityFor(kProgrammes[size_t(i) % kProgrammes.size()], 32736, 1024,
                                    firstEvent + i, kNow.addSecs(qint64(i) * minutes * 60)));
        return out;
    };
    writer.saveEpgsIfChanged(channelIndex(32736, 1024), batch(1, 30), kNow);
    index().startBuilding();
    while (index().guideSnapshot()->size() == 0) QCoreApplication::processEvents();
    ASSERT_FALSE(index().guideReady());
    // Half of the channel read: a refetch replaces every event of it.
    writer.saveEpgsIfChanged(channelIndex(32736, 1024), batch(5000, 31), kNow);
    index().buildNow();
    expectGuideEquivalent("after a save during the read");
}

TEST_F(LocalSearchTest, RecordingIndexFindsWhatTheDatabaseQueryFinds) {
    saveRecordings();
    const std::pair<const char*, ContentSearch> queries[] = {
        {"common word", {"ニュース", {}}},
        {"channel name", {"bsあおぞら", {}}},
        {"description", {"山田太郎", {}}},
        {"two words in two fields", {"bs ニュース", {}}},
        {"full-width letters", {"ＭＩＮＡＴＯ", {}}},
        {"percent", {"%", {}}},
        {"empty keyword", {"", {}}},
        {"terrestrial", {"", {BroadcastKind::terrestrial, {}, {}}}},
        {"BS", {"minato", {BroadcastKind::bs, {}, {}}}},
        {"CS", {"", {BroadcastKind::cs, {}, {}}}},
        {"genre", {"", {{}, 2, {}}}},
        {"month", {"", {{}, {}, japanMonthRange(2026, 11)}}},
        {"no hit", {"存在しない", {}}},
    };
    const auto check = [&](const char* when) {
        for (const auto& [name, q] : queries) {
            SCOPED_TRACE(std::string(when) + ": " + name);
            const std::vector<qint64> ids = index().contentIds(q);
            const auto viaSql = ContentCollection(db()).search(searchWords(q.text), q.filter);
            const auto rows = index().contentRows(ids, 0, ids.size());
            ASSERT_EQ(rows.size(), viaSql.size());
            for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], viaSql[i]);
        }
    };
    index().buildNow();
    check("after the first read");
    EXPECT_EQ(index().contentIds({"", {}}).size(), 30u);
    // The writers' changes go into the index as they are, without reading it again.
    EXPECT_TRUE(ContentCollection(db()).removeByKey("3"));
    EXPECT_TRUE(index().contentsReady());
    check("after a removal");
    EXPECT_TRUE(ContentCollection(db()).removeFirstMatching(6, 32737, 1025, kNow));
    check("after a removal by its broadcast");
    // Pages of a long list: new records past the first range of ids, and records rewritten.
    std::vector<Content> page;
    for (int i = 0; i < 1500; ++i) {
        Content c;
        c.key = QString::number(1000 + i);
        c.title = i % 2 ? QStringLiteral("ニュース特集 %1").arg(i) : QStringLiteral("旅 %1").arg(i);
        c.titleHalfWidth = toHalfWidth(c.title);
        c.channel_name = QStringLiteral("みなと総合");
        c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
        c.network_id = i % 3 == 0 ? 4 : 32736;
        c.genreMain = i % 4;
        c.start_time = kNow.addSecs(-qint64(i) * 3600);
        page.push_back(c);
    }
    ContentCollection(db()).putAll(page);
    check("after a long page");
    for (Content& c : page) c.title = c.titleHalfWidth = QStringLiteral("山田太郎の%1").arg(c.key);
    page.resize(700);
    ContentCollection(db()).putAll(page);
    EXPECT_TRUE(index().contentsReady());
    check("after rewritten records");
    EXPECT_TRUE(ContentCollection(db()).removeByKey("1010"));
    check("after removing a rewritten record");
}

// Recordings written while the index reads them: what is read already takes the change,
// the rest is read as it is now.
TEST_F(LocalSearchTest, RecordingsWrittenWhileTheIndexReadsThemAreNotLost) {
    std::vector<Content> many;
    for (int i = 0; i < 2500; ++i) {
        Content c;
        c.key = QString::number(i + 1);
        c.title = c.titleHalfWidth = QStringLiteral("番組%1").arg(i);
        c.start_time = kNow.addSecs(-qint64(i) * 60);
        many.push_back(c);
    }
    ContentCollection(db()).putAll(many);
    index().startBuilding();
    while (index().contentsRead() == 0 && !index().contentsReady())
        QCoreApplication::processEvents();
    ASSERT_FALSE(index().contentsReady());
    // One record read already and one not yet are rewritten; one of each goes.
    many[5].title = many[5].titleHalfWidth = QStringLiteral("書き換え early");
    many[2400].title = many[2400].titleHalfWidth = QStringLiteral("書き換え late");
    ContentCollection(db()).putAll({many[5], many[2400]});
    EXPECT_TRUE(ContentCollection(db()).removeByKey("7"));
    EXPECT_TRUE(ContentCollection(db()).removeByKey("2402"));
    ASSERT_TRUE(test::waitUntil([&] { return index().contentsReady(); }));
    for (const char* text : {"書き換え", "番組6", "番組2401", ""}) {
        SCOPED_TRACE(text);
        const ContentSearch q{QString::fromUtf8(text), {}};
        EXPECT_EQ(index().contentIds(q), index().sqlContentIds(q));
    }
    EXPECT_EQ(index().contentIds({"書き換え", {}}).size(), 2u);
}

// A special-list programme's event: the index's answer is the database query's, for names
// whose letter case matters, names with spaces, genres and no name at all.
TEST_F(LocalSearchTest, SpecialListProgrammesAreFoundAsTheDatabaseFindsThem) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 4);
    const std::pair<const char*, SpecialSearch> cases[] = {
        {"a common title word", {"ニュース", {}, kNow}},
        {"the whole title", {"ニュース7", {}, kNow}},
        {"letters in their case", {"MINATO", {}, kNow}},
        {"letters in another case", {"minato", {}, kNow}},
        {"letters in neither case", {"Minato", {}, kNow}},
        {"a space inside", {"ニュース 天気", {}, kNow}},
        {"with its genre", {"ニュース", 1, kNow}},
        {"with another genre", {"ニュース", 8, kNow}},
        {"no name, a genre", {"", 5, kNow}},
        {"no name", {"", {}, kNow}},
        {"in a description only", {"山田太郎", {}, kNow}},
        {"shared and relayed count", {"再放送", {}, kNow}},
        {"over by now", {"終わった", {}, kNow}},
        {"later on", {"ニュース", {}, kNow.addSecs(3600 * 5)}},
        {"no hit", {"存在しない番組", {}, kNow}},
    };
    std::vector<SpecialSearch> searches;
    for (const auto& [name, search] : cases) searches.push_back(search);
    const auto expected = index().sqlSpecial(searches);
    const auto now = index().findSpecialNow(searches);
    auto later = index().findSpecial(searches);
    await(later);
    ASSERT_EQ(now.size(), searches.size());
    ASSERT_EQ(later.result().size(), searches.size());
    int found = 0;
    for (size_t i = 0; i < searches.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        ASSERT_EQ(now[i].has_value(), expected[i].has_value());
        ASSERT_EQ(later.result()[i].has_value(), expected[i].has_value());
        if (!expected[i]) continue;
        ++found;
        EXPECT_EQ(describe(*now[i]), describe(*expected[i]));
        EXPECT_TRUE(epgInfoIdentical(*now[i], *expected[i]));
        EXPECT_EQ(later.result()[i]->id, expected[i]->id);
    }
    // The table is not trivial: most names find an event, letter case decides for some.
    EXPECT_GE(found, 9);
    EXPECT_TRUE(expected[2].has_value());   // MINATO
    EXPECT_TRUE(expected[3].has_value());   // minato
    EXPECT_FALSE(expected[4].has_value());  // Minato
}

TEST_F(LocalSearchTest, PagesReadOnlyTheirRows) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 3);
    const auto ids = index().guideIds({"ニュース", {}, kNow});
    ASSERT_GT(ids.size(), 4u);
    const auto page = index().guideRows(ids, 2, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].id, ids[2]);
    EXPECT_EQ(page[1].id, ids[3]);
    ASSERT_TRUE(page[0].epgBase.has_value());
    EXPECT_TRUE(index().guideRows(ids, ids.size(), 10).empty());
}

TEST_F(LocalSearchTest, RowsReadOffTheLoopAreTheRowsReadOnIt) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 3);
    const auto ids = index().guideIds({"ニュース", {}, kNow});
    ASSERT_GT(ids.size(), 4u);
    // A record that has gone is skipped, as on the loop.
    std::vector<qint64> asked(ids.begin(), ids.begin() + 4);
    asked.insert(asked.begin() + 1, 987654321);
    const auto onLoop = index().guideRows(asked, 0, asked.size());
    std::optional<std::vector<VideoEPGInfoEntity>> offLoop;
    std::thread worker([&, reads = index().workerReads()] {
        offLoop = LocalSearchIndex::guideRowsThrough(reads.get(), asked);
    });
    worker.join();
    ASSERT_TRUE(offLoop.has_value());
    ASSERT_EQ(offLoop->size(), 4u);
    ASSERT_EQ(onLoop.size(), 4u);
    for (size_t i = 0; i < onLoop.size(); ++i) {
        EXPECT_EQ(describe((*offLoop)[i]), describe(onLoop[i]));
        EXPECT_TRUE(epgInfoIdentical((*offLoop)[i], onLoop[i]));
    }
    // Without a connection the caller reads on the loop.
    EXPECT_FALSE(LocalSearchIndex::guideRowsThrough(nullptr, asked).has_value());
}

TEST_F(LocalSearchTest, TheNewestSearchIsAnsweredOnTheLoop) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 4);
    saveRecordings();
    LocalSearcher searcher(index());
    // A series search is of another kind: the searches after it do not replace it.
    auto series = searcher.searchSeries({"ニュース", {}, kNow});
    // The index is still being read: the searches wait for it, and each keystroke's search
    // replaces the one before.
    auto first = searcher.searchGuide({"ニ", {}, kNow});
    auto second = searcher.searchGuide({"ニュ", {}, kNow});
    auto third = searcher.searchGuide({"ニュース", {}, kNow});
    auto huge = searcher.searchContents(
        {QString(20000, QChar(u'あ')) + " " + QString(3000, QChar(u'%')), {}});
    auto recordings = searcher.searchContents({"ニュース", {}});
    await(third);
    await(recordings);
    await(series);
    ASSERT_TRUE(first.isFinished() && second.isFinished() && huge.isFinished());
    EXPECT_THROW(first.result(), SearchSuperseded);
    EXPECT_THROW(second.result(), SearchSuperseded);
    EXPECT_THROW(huge.result(), SearchSuperseded);
    EXPECT_EQ(third.result(), index().sqlGuideIds({"ニュース", {}, kNow}));
    EXPECT_EQ(recordings.result(), index().sqlContentIds({"ニュース", {}}));
    EXPECT_EQ(series.result(), index().sqlSeriesIds({"ニュース", {}, kNow}));
    EXPECT_NE(series.result(), third.result());

    // A query of thousands of characters is answered (with nothing) and changes nothing.
    const int changes = totalChanges();
    auto longQuery = searcher.searchGuide({QString(20000, QChar(u'ニ')), {}, kNow});
    await(longQuery);
    EXPECT_TRUE(longQuery.result().empty());
    EXPECT_EQ(totalChanges(), changes);
}

TEST_F(LocalSearchTest, AnIndexThatCannotBeReadFallsBackToTheDatabase) {
    EpgGuideStore writer(db(), [] { return kNow.addDays(-1); });
    saveGuide(writer, 2);
    // A fresh index over a database whose guide groups cannot be read.
    db().exec("PRAGMA foreign_keys=OFF");
    db().exec("ALTER TABLE video_epg_info_entity_group_items RENAME TO hidden_items");
    LocalSearchIndex broken(db());
    broken.buildNow();
    EXPECT_TRUE(broken.guideFailed());
    EXPECT_EQ(broken.guideIds({"ニュース", {}, kNow}), broken.sqlGuideIds({"ニュース", {}, kNow}));
    EXPECT_FALSE(broken.guideIds({"ニュース", {}, kNow}).empty());
    LocalSearcher searcher(broken);
    auto f = searcher.searchGuide({"天気", {}, kNow});
    await(f);
    EXPECT_EQ(f.result(), broken.sqlGuideIds({"天気", {}, kNow}));
    EXPECT_EQ(broken.seriesIds({"ニュース", {}, kNow}),
              broken.sqlSeriesIds({"ニュース", {}, kNow}));
    auto series = searcher.searchSeries({"天気", {}, kNow});
    await(series);
    EXPECT_EQ(series.result(), broken.sqlSeriesIds({"天気", {}, kNow}));
    EXPECT_FALSE(series.result().empty());
}

}  // namespace

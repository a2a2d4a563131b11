// The zapping lists of every context under the library's condition, built through the
// scope as the player, the detail page and the library build them.

#include "store/recordings/surrounding_list.h"
#include "store/recordings/library_providers.h"
#include "store/store_providers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;

namespace {

// Likes by content key, as the vendor's reader would find them in the likes cache.
class KeyedLikes final : public ContentLikesReader {
  public:
    [[nodiscard]] std::optional<QVariantMap> likesOf(const QVariantMap& content) const override {
        const qint64 key = content.value("key").toLongLong();
        if (key == 1) return QVariantMap{{"likes", 9}, {"liked", true}};
        if (key == 5) return QVariantMap{{"likes", 3}, {"liked", false}};
        return std::nullopt;
    }
};

struct Rec {
    qint64 key;
    QString title;
    int day;
    std::optional<qint64> genre;  // none: no origin
    bool protectedRec = false;
    int recordedState = 0;
    qint64 resume = 0;
    qint64 lastPlayed = 0;
};

QVariantMap content(const Rec& r) {
    QVariantMap m{{"key", r.key},
                  {"title", r.title},
                  {"start_time", QDateTime(QDate(2025, 3, r.day), QTime(12, 0), QTimeZone::utc())},
                  {"target_duration", 1800},
                  {"resume_position", r.resume},
                  {"last_playing_time", r.lastPlayed}};
    if (r.genre) {
        dovur::v1::VideoItemProp origin;
        origin.set_title(r.title.toStdString());
        origin.mutable_stream()->set_krgenrecode(static_cast<std::uint32_t>(*r.genre));
        origin.set_krprotection(r.protectedRec);
        origin.set_krrecordedstate(static_cast<std::uint32_t>(r.recordedState));
        m.insert("origin", QVariant::fromValue(origin));
    }
    return m;
}

QList<qint64> keys(const QList<QVariantMap>& list) {
    QList<qint64> out;
    for (const auto& m : list) out << m.value("key").toLongLong();
    return out;
}

}  // namespace

TEST(SurroundingList, EveryContextUnderTheLibrarysCondition) {
    constexpr qint64 kDrama = 0x01000035, kMovie = 0x01000064, kNews = 0x01000001;
    const QList<QVariantMap> recordings = {
        content({1, "連続ドラマ #1", 1, kDrama, false, 0, 100, 10}),
        content({2, "連続ドラマ #2", 3, kDrama, true}),
        content({3, "映画の時間", 2, kMovie, false, 0, 600, 20}),
        content({4, "連続ドラマ #3", 5, std::nullopt}),
        content({5, "ニュース", 4, kNews, true}),
        content({6, "失敗した録画", 6, kNews, false, 3}),
        // Watched to its end: not being watched any more.
        content({7, "映画の時間 再", 7, kMovie, false, 0, 1790, 30}),
    };
    ContentFilterCondition series;  // the library's start: series view, newest, all
    const ContentFilterCondition title = series.copyWith({}, {}, {}, ContentViewMode::title);
    const ContentFilterCondition oldest = series.copyWith({}, {}, ContentSortMode::oldest);
    const ContentFilterCondition good = series.copyWith({}, {}, ContentSortMode::mostGood);
    const ContentFilterCondition prot = series.copyWith(ContentFilter::protected_);
    const ContentFilterCondition drama = oldest.copyWith(ContentFilter::drama);
    const ContentFilterCondition errors = prot.copyWith({}, true);

    using S = SurroundingListSource;
    struct Case {
        SurroundingListContext context;
        ContentFilterCondition condition;
        QList<qint64> list;
    };
    const Case cases[] = {
        // Every recording, newest first, whatever the library shows.
        {kAllRecordingsContext, series, {7, 6, 4, 5, 2, 3, 1}},
        {kAllRecordingsContext, prot, {7, 6, 4, 5, 2, 3, 1}},
        {kRecentlyRecordedContext, good, {7, 6, 4, 5, 2, 3, 1}},
        // Being watched, last played first.
        {kCurrentlyWatchingContext, series, {3, 1}},
        {kCurrentlyWatchingContext, prot, {3, 1}},
        // The library's list as it shows it.
        {kFilteredRecordingListContext, series, {7, 6, 4, 5, 2, 3, 1}},
        {kFilteredRecordingListContext, oldest, {1, 3, 2, 5, 4, 6, 7}},
        {kFilteredRecordingListContext, good, {1, 5, 7, 6, 4, 2, 3}},
        {kFilteredRecordingListContext, prot, {5, 2}},
        {kFilteredRecordingListContext, drama, {1, 2}},  // without an origin, no genre
        {kFilteredRecordingListContext, errors, {6}},    // errors alone: the chip is ignored
        // A series page: its group of the filtered list, in the library's order.
        {{S::series, "連続ドラマ"}, series, {4, 2, 1}},
        {{S::series, "連続ドラマ"}, oldest, {1, 2, 4}},
        {{S::series, "連続ドラマ"}, good, {1, 4, 2}},
        {{S::series, "連続ドラマ"}, prot, {2}},
        {{S::series, "映画の時間"}, drama, {}},
        {{S::series, "no such series"}, series, {}},
        {{S::series, std::nullopt}, series, {}},
        // The title view has one group, "ALL".
        {{S::series, "連続ドラマ"}, title, {}},
        {{S::series, "ALL"}, title, {7, 6, 4, 5, 2, 3, 1}},
    };

    ProviderScope scope;
    scope.overrideWith<ContentLikesReader>(
        contentLikesReaderProvider, [](ProviderScope&) { return std::make_unique<KeyedLikes>(); });
    scope.read(contentListProvider).set(recordings);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(c.context.source)
                                        << " key " << c.context.key.value_or("-").toStdString()
                                        << " sort " << static_cast<int>(c.condition.sortMode)
                                        << " filter " << static_cast<int>(c.condition.filter)
                                        << " view " << static_cast<int>(c.condition.viewMode));
        scope.read(contentFilterConditionProvider).set(c.condition);
        EXPECT_EQ(keys(buildSurroundingList(scope, c.context)), c.list);
    }
    // The list is a copy: the recordings list keeps its own order.
    EXPECT_EQ(keys(scope.read(contentListProvider).value()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(SurroundingList, WithoutTheVendorsReaderNoRecordingHasLikes) {
    ProviderScope scope;
    scope.read(contentListProvider)
        .set({content({1, "a", 1, 0x01000001}), content({2, "b", 2, 0x01000001})});
    scope.read(contentFilterConditionProvider)
        .set(ContentFilterCondition{}.copyWith({}, {}, ContentSortMode::mostGood));
    EXPECT_EQ(keys(buildSurroundingList(scope, kFilteredRecordingListContext)),
              (QList<qint64>{2, 1}));
}

// The library's derived lists and its selection: worked out on the first read after a change
// and announced once per loop turn; the groups by series key and the one group of a key;
// typed selection ids; and the helpers that never reorder a list they are given.

#include "store/recordings/library_providers.h"
#include "store/recordings/library_state.h"
#include "store/store_providers.h"

#include <QApplication>
#include <QTimeZone>

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;

namespace {

QVariantMap content(qint64 key, const QString& title, int day, bool unwatched = false) {
    dovur::v1::VideoItemProp origin;
    origin.set_title(title.toStdString());
    origin.set_krviewingstate(unwatched ? dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED
                                        : dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_PLAYED);
    return {{"key", key},
            {"title", title},
            {"start_time", QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc())},
            {"origin", QVariant::fromValue(origin)}};
}

QList<qint64> keys(const QList<QVariantMap>& list) {
    QList<qint64> out;
    for (const auto& m : list) out << m.value("key").toLongLong();
    return out;
}

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

}  // namespace

TEST(LibraryProviders, DerivedListsAreWorkedOutOnceAndAnnouncedOncePerTurn) {
    ProviderScope scope;
    auto& list = scope.read(contentListProvider);
    auto& filtered = scope.read(filteredContentListProvider);
    auto& grouped = scope.read(groupedContentListByTitleProvider);
    auto& group = scope.read(groupContentsByKeyProvider, QStringLiteral("連続ドラマ"));
    int filteredChanges = 0, groupedChanges = 0, groupChanges = 0;
    QObject::connect(&filtered, &NotifierBase::changed, [&] { ++filteredChanges; });
    QObject::connect(&grouped, &NotifierBase::changed, [&] { ++groupedChanges; });
    QObject::connect(&group, &NotifierBase::changed, [&] { ++groupChanges; });

    // Three changes in one turn: one announcement each, one working-out on the read.
    list.set({content(1, "連続ドラマ #1", 1)});
    list.set({content(1, "連続ドラマ #1", 1), content(2, "連続ドラマ #2", 3)});
    list.set({content(1, "連続ドラマ #1", 1), content(2, "連続ドラマ #2", 3),
              content(3, "ニュース", 2, true)});
    EXPECT_TRUE(filtered.isStale());
    EXPECT_EQ(filteredChanges, 0);  // not before the next turn
    settle();
    EXPECT_EQ(filteredChanges, 1);
    EXPECT_EQ(groupedChanges, 1);
    EXPECT_EQ(groupChanges, 1);
    EXPECT_EQ(keys(group.value()), (QList<qint64>{2, 1}));
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(filtered.computations(), 1);
    EXPECT_EQ(grouped.computations(), 1);
    (void)grouped.value();
    EXPECT_EQ(grouped.computations(), 1);
    ASSERT_EQ(grouped.value().groups.size(), 2u);
    EXPECT_EQ(grouped.value().groups[0].first, "連続ドラマ");
    EXPECT_EQ(grouped.value().groups[1].first, "ニュース");

    // The condition: unwatched, then the title view with its one group "ALL".
    auto& cond = scope.read(contentFilterConditionProvider);
    cond.update([](const auto& c) { return c.copyWith(ContentFilter::unwatched); });
    settle();
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{3}));
    EXPECT_TRUE(group.value().isEmpty());
    cond.update([](const auto& c) {
        return c.copyWith(ContentFilter::all, {}, ContentSortMode::oldest, ContentViewMode::title);
    });
    settle();
    ASSERT_EQ(grouped.value().groups.size(), 1u);
    EXPECT_EQ(grouped.value().groups[0].first, "ALL");
    EXPECT_EQ(keys(*grouped.value().find("ALL")), (QList<qint64>{1, 3, 2}));
    EXPECT_TRUE(group.value().isEmpty());
    EXPECT_EQ(grouped.value().find("連続ドラマ"), nullptr);
    // An empty list still has the group "ALL".
    list.set({});
    settle();
    ASSERT_NE(grouped.value().find("ALL"), nullptr);
    EXPECT_TRUE(grouped.value().find("ALL")->isEmpty());
}

TEST(LibraryProviders, SelectionIdsAreTyped) {
    ProviderScope scope;
    auto& ids = scope.read(selectedContentIdsProvider);
    int changes = 0;
    QObject::connect(&ids, &NotifierBase::changed, [&] { ++changes; });
    // Recording 5 is the smallest key of series "A": picking it selects the recording alone.
    ids.toggle(SelectionId::ofContent(5));
    EXPECT_TRUE(ids.value().contains(SelectionId::ofContent(5)));
    EXPECT_FALSE(ids.value().contains(SelectionId::ofSeries("A")));
    EXPECT_FALSE(ids.value().contains(SelectionId::ofSeries("5")));
    ids.toggle(SelectionId::ofSeries("A"));
    ids.toggle(SelectionId::ofContent(2));
    EXPECT_EQ(ids.value().size(), 3);
    EXPECT_EQ(ids.value().ids(),
              (QList<SelectionId>{SelectionId::ofContent(5), SelectionId::ofSeries("A"),
                                  SelectionId::ofContent(2)}));
    ids.toggle(SelectionId::ofContent(5));
    EXPECT_EQ(ids.value().ids(),
              (QList<SelectionId>{SelectionId::ofSeries("A"), SelectionId::ofContent(2)}));
    ids.clear();
    EXPECT_TRUE(ids.value().isEmpty());
    EXPECT_EQ(changes, 5);
    EXPECT_FALSE(scope.read(selectionModeProvider).value());
}

TEST(LibraryHelpers, SharedListsAreReadNotReordered) {
    const QList<QVariantMap> group = {content(7, "1234567890123456789012345", 1),
                                      content(3, "新しい回", 9), content(5, "中間", 4)};
    const QList<QVariantMap> before = group;
    EXPECT_EQ(content_list_helper::getGroupTitle(group), "新しい回");
    EXPECT_EQ(keys(group), keys(before));

    QList<QVariantMap> odd = group;
    odd.insert(1, QVariantMap{{"key", QStringLiteral("x")}, {"title", "文字の鍵"}});
    odd.append(QVariantMap{{"title", "鍵なし"}});
    const auto ordered = content_list_helper::contentsInKeyOrder(odd);
    ASSERT_EQ(ordered.size(), 5);
    EXPECT_EQ(keys(ordered.first(3)), (QList<qint64>{3, 5, 7}));
    // Keys that are not integers sort last, in their order.
    EXPECT_EQ(ordered[3].value("key").toString(), "x");
    EXPECT_FALSE(ordered[4].contains("key"));
    EXPECT_EQ(odd[1].value("key").toString(), "x");  // the given list is as it was
}

// With two recordings running, the second recording's own reservation is found even though
// the recording held first is another service's.
TEST(LibraryState, TheRecordingsOwnRunningItemIsFoundAmongAll) {
    auto item = [](std::uint32_t id, std::uint32_t sid, dovur::v1::DMS_X_SRS_STATE state) {
        dovur::v1::X_ScheduledRecordingItem r;
        r.set_id(id);
        r.set_networkid(4);
        r.set_tsid(16625);
        r.set_serviceid(sid);
        r.set_state(state);
        return r;
    };
    ProviderScope scope;
    scope.read(oneRecordItemProvider).set(item(1, 101, dovur::v1::DMS_X_SRS_STATE_RUNNING));
    scope.read(scheduledRecordItemsProvider)
        .set({item(1, 101, dovur::v1::DMS_X_SRS_STATE_RUNNING),
              item(3, 141, dovur::v1::DMS_X_SRS_STATE_IDLE),
              item(2, 141, dovur::v1::DMS_X_SRS_STATE_RUNNING)});
    const QVariantMap second{{"network_id", 4}, {"ts_id", 16625}, {"service_id", 141}};
    const auto found = _findScheduledRecordingItem(scope, second);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id(), 2u);
    const QVariantMap first{{"network_id", 4}, {"ts_id", 16625}, {"service_id", 101}};
    EXPECT_EQ(_findScheduledRecordingItem(scope, first)->id(), 1u);
    // A list given by the caller is the one searched.
    EXPECT_FALSE(
        _findScheduledRecordingItem(scope, second, QList<dovur::v1::X_ScheduledRecordingItem>{})
            .has_value());
    // Ids of another type name no service.
    const QVariantMap bad{{"network_id", "4"}, {"ts_id", 16625}, {"service_id", 141}};
    EXPECT_FALSE(_findScheduledRecordingItem(scope, bad).has_value());
}

// A change of one recording that leaves its key, start and filter results puts it in place;
// one that moves it is sorted again.
TEST(LibraryProviders, AChangedRecordingIsPutInPlaceOrSortedAgain) {
    ProviderScope scope;
    auto& list = scope.read(contentListProvider);
    QList<QVariantMap> maps;
    for (int i = 1; i <= 6; ++i)
        maps << content(i, QStringLiteral("ドラマ%1 #%2").arg(i % 2).arg(i), i);
    list.set(maps);
    auto& filtered = scope.read(filteredContentListProvider);
    auto& grouped = scope.read(groupedContentListByTitleProvider);
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    ASSERT_EQ(grouped.value().groups.size(), 2u);
    // A picture arrives for 4.
    maps[3].insert("thumbnail_base64", "AAAA");
    list.set(maps);
    settle();
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(filtered.value()[2].value("thumbnail_base64").toString(), "AAAA");
    const auto* evens = grouped.value().find("ドラマ0");
    ASSERT_NE(evens, nullptr);
    EXPECT_EQ(keys(*evens), (QList<qint64>{6, 4, 2}));
    EXPECT_EQ((*evens)[1].value("thumbnail_base64").toString(), "AAAA");
    // 4 starts later now: first.
    maps[3].insert("start_time", QDateTime(QDate(2025, 3, 20), QTime(12, 0), QTimeZone::utc()));
    list.set(maps);
    settle();
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{4, 6, 5, 3, 2, 1}));
    EXPECT_EQ(keys(*grouped.value().find("ドラマ0")), (QList<qint64>{4, 6, 2}));
    // 5 is watched to the end: it leaves the unwatched filter.
    scope.read(contentFilterConditionProvider).update([](const auto& c) {
        return c.copyWith(ContentFilter::unwatched);
    });
    list.set({content(1, "a", 1, true), content(2, "b", 2, true)});
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{2, 1}));
    list.set({content(1, "a", 1, true), content(2, "b", 2, false)});
    EXPECT_EQ(keys(filtered.value()), (QList<qint64>{1}));
}

// Recordings deleted from the list leave the filtered list and their series where they were:
// the lists come out as if worked out afresh, a series that lost its newest recording moves
// to where its next one is, and a series with none left goes.
TEST(LibraryProviders, DeletedRecordingsLeaveTheListsAsIfWorkedOutAfresh) {
    QList<QVariantMap> maps;
    // Series A on days 9, 6, 3; B on 8, 5, 2; C on 7, 4, 1 (keys by day); one unwatched.
    for (int day = 1; day <= 9; ++day)
        maps << content(day, QStringLiteral("%1 #%2").arg(QChar(u'A' + (9 - day) % 3)).arg(day),
                        day, day == 5);
    struct Case {
        const char* name;
        QList<qint64> deleted;
        ContentFilter filter = ContentFilter::all;
    };
    const std::vector<Case> cases{
        {"one from the middle", {5}},
        {"a series' newest: it moves behind the next", {9}},
        {"a whole series", {8, 5, 2}},
        {"the newest of each", {9, 8, 7}},
        {"under a filter", {5, 1}, ContentFilter::unwatched},
        {"everything", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        ProviderScope scope, fresh;
        for (ProviderScope* s : {&scope, &fresh})
            s->read(contentFilterConditionProvider).update([&](const auto& cond) {
                return cond.copyWith(c.filter);
            });
        auto& list = scope.read(contentListProvider);
        list.set(maps);
        auto& grouped = scope.read(groupedContentListByTitleProvider);
        (void)grouped.value();
        QList<QVariant> gone;
        for (qint64 k : c.deleted) gone << k;
        list.removeItems(gone);
        fresh.read(contentListProvider).set(list.value());
        settle();
        const auto& want = fresh.read(groupedContentListByTitleProvider).value();
        EXPECT_EQ(keys(scope.read(filteredContentListProvider).value()),
                  keys(fresh.read(filteredContentListProvider).value()))
            << c.name;
        ASSERT_EQ(grouped.value().groups.size(), want.groups.size()) << c.name;
        for (size_t i = 0; i < want.groups.size(); ++i) {
            EXPECT_EQ(grouped.value().groups[i].first, want.groups[i].first) << c.name;
            EXPECT_EQ(keys(grouped.value().groups[i].second), keys(want.groups[i].second))
                << c.name;
            EXPECT_EQ(grouped.value().index.value(want.groups[i].first), qsizetype(i)) << c.name;
        }
        EXPECT_EQ(grouped.value().index.size(), want.index.size()) << c.name;
    }
}

// Each change of the recordings list is put into the derived lists and the counts as it
// comes: they come out as if worked out afresh, in every sort that follows changes, under a
// filter and in the error-only view, and without being worked out again.
TEST(LibraryProviders, ChangesArePutInAsIfWorkedOutAfresh) {
    QList<QVariantMap> maps;
    // Series A on days 9, 6, 3; B on 8, 5, 2; C on 7, 4, 1 (keys by day); 5 unwatched.
    for (int day = 1; day <= 9; ++day)
        maps << content(day, QStringLiteral("%1 #%2").arg(QChar(u'A' + (9 - day) % 3)).arg(day),
                        day, day == 5);
    auto moved = [&](int key, int day) {
        QVariantMap m = maps[key - 1];
        m.insert("start_time", QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc()));
        return m;
    };
    auto failed = [&](int key) {
        QVariantMap m = maps[key - 1];
        dovur::v1::VideoItemProp origin = m.value("origin").value<dovur::v1::VideoItemProp>();
        origin.set_krrecordedstate(1);
        m.insert("origin", QVariant::fromValue(origin));
        return m;
    };
    struct Change {
        const char* name;
        std::function<void(ContentListNotifier&)> apply;
    };
    const std::vector<Change> changes{
        {"a picture arrives",
         [&](auto& l) {
             QVariantMap m = maps[3];
             m.insert("thumbnail_base64", "AAAA");
             l.updateEntry(m);
         }},
        {"a start moves within its series", [&](auto& l) { l.updateEntry(moved(4, 5)); }},
        {"a series' oldest becomes its newest: the series moves first",
         [&](auto& l) { l.updateEntry(moved(1, 20)); }},
        {"a series' newest becomes its oldest", [&](auto& l) { l.updateEntry(moved(9, 0)); }},
        {"two equal starts keep the list's order", [&](auto& l) { l.updateEntry(moved(2, 7)); }},
        {"watched: it leaves the unwatched filter",
         [&](auto& l) { l.updateEntry(content(5, "B #5", 5, false)); }},
        {"unwatched: it enters it", [&](auto& l) { l.updateEntry(content(4, "C #4", 4, true)); }},
        {"a record error", [&](auto& l) { l.updateEntry(failed(6)); }},
        {"a new recording of a new series",
         [&](auto& l) { l.addItem(content(10, "D #10", 10, true)); }},
        {"a page: one changed, one new in an old series",
         [&](auto& l) {
             l.mergeList({moved(3, 30), content(11, "B #11", 11, true)});
         }},
        {"a series' newest deleted", [&](auto& l) { l.removeItems({9}); }},
        {"a whole series deleted",
         [&](auto& l) {
             l.removeItems({8, 5, 2});
         }},
    };
    struct Condition {
        const char* name;
        ContentFilterCondition condition;
    };
    const std::vector<Condition> conditions{
        {"newest", {}},
        {"oldest", ContentFilterCondition{}.copyWith({}, {}, ContentSortMode::oldest)},
        {"unwatched", ContentFilterCondition{}.copyWith(ContentFilter::unwatched)},
        {"errors only", ContentFilterCondition{}.copyWith({}, true)},
        {"title view", ContentFilterCondition{}.copyWith({}, {}, {}, ContentViewMode::title)},
    };
    for (const Condition& cond : conditions) {
        for (const Change& change : changes) {
            const std::string name = std::string(cond.name) + ": " + change.name;
            ProviderScope scope, fresh;
            for (ProviderScope* s : {&scope, &fresh})
                s->read(contentFilterConditionProvider).set(cond.condition);
            auto& list = scope.read(contentListProvider);
            list.set(maps);
            auto& filtered = scope.read(filteredContentListProvider);
            auto& grouped = scope.read(groupedContentListByTitleProvider);
            auto& counts = scope.read(contentListCountsProvider);
            (void)grouped.value();
            (void)counts.value();
            const int before = filtered.computations();
            change.apply(list);
            ASSERT_FALSE(list.lastChange().whole) << name;
            fresh.read(contentListProvider).set(list.value());
            const auto& want = fresh.read(groupedContentListByTitleProvider).value();
            EXPECT_EQ(keys(filtered.value()), keys(fresh.read(filteredContentListProvider).value()))
                << name;
            // Put in, not worked out again (the derived list is read once for the change).
            EXPECT_EQ(filtered.computations(), before + 1) << name;
            ASSERT_EQ(grouped.value().groups.size(), want.groups.size()) << name;
            for (size_t i = 0; i < want.groups.size(); ++i) {
                EXPECT_EQ(grouped.value().groups[i].first, want.groups[i].first) << name;
                EXPECT_EQ(keys(grouped.value().groups[i].second), keys(want.groups[i].second))
                    << name;
                EXPECT_EQ(grouped.value().index.value(want.groups[i].first), qsizetype(i)) << name;
            }
            EXPECT_EQ(counts.value(), fresh.read(contentListCountsProvider).value()) << name;
        }
    }
}

// A listener that changes the list while a change is announced: every list still comes out
// right, whether it hears of the second change first or second.
TEST(LibraryProviders, AListenerChangingTheListMidAnnouncementLeavesTheListsRight) {
    for (const bool listenerFirst : {true, false}) {
        ProviderScope scope, fresh;
        auto& list = scope.read(contentListProvider);
        QList<QVariantMap> maps;
        for (int day = 1; day <= 6; ++day)
            maps << content(day, QStringLiteral("%1 #%2").arg(QChar(u'A' + day % 2)).arg(day), day);
        list.set(maps);
        bool once = false;
        auto echo = [&] {
            if (once) return;
            once = true;
            QVariantMap m = maps[0];
            m.insert("start_time", QDateTime(QDate(2025, 3, 30), QTime(12, 0), QTimeZone::utc()));
            list.updateEntry(m);
        };
        if (listenerFirst) QObject::connect(&list, &NotifierBase::changed, echo);
        auto& grouped = scope.read(groupedContentListByTitleProvider);
        auto& counts = scope.read(contentListCountsProvider);
        (void)grouped.value();
        (void)counts.value();
        if (!listenerFirst) QObject::connect(&list, &NotifierBase::changed, echo);
        QVariantMap m = maps[3];
        m.insert("start_time", QDateTime(QDate(2025, 3, 25), QTime(12, 0), QTimeZone::utc()));
        list.updateEntry(m);
        ASSERT_TRUE(once);
        fresh.read(contentListProvider).set(list.value());
        const auto& want = fresh.read(groupedContentListByTitleProvider).value();
        EXPECT_EQ(keys(scope.read(filteredContentListProvider).value()),
                  keys(fresh.read(filteredContentListProvider).value()))
            << listenerFirst;
        ASSERT_EQ(grouped.value().groups.size(), want.groups.size());
        for (size_t i = 0; i < want.groups.size(); ++i)
            EXPECT_EQ(keys(grouped.value().groups[i].second), keys(want.groups[i].second))
                << listenerFirst;
        EXPECT_EQ(counts.value(), fresh.read(contentListCountsProvider).value());
    }
}

/*
 * Exercises the state layer on objects built inside the tests: notifiers that publish a change of
 * value, scopes that make and own the object behind a provider, and specialised notifiers with
 * rules for lists, expiry, throttling and errors. Values flow from a provider's factory into a
 * scope on the first read, then out to listeners through the changed signal. Time limits are
 * checked with clocks the tests set by hand, so no test waits for them. The scope tests share one
 * log of destructions, which must be cleared before its content is compared. Item stepping and the
 * tuner's web address are plain functions, tested last.
 */
#include "app/app_providers.h"
#include "app/global_env.h"
#include "connection/connection_providers.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "playback/playback_providers.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"
#include "vendor/vendor_providers.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;

// gtest finds PrintTo by argument-dependent lookup, so the overload has to sit in the namespace
// QString lives in. These macros open that namespace when Qt is built with one. Without the
// overload a failed comparison falls back to gtest's generic output.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QVariantMap item(const QString& key, const QVariantMap& extra = {}) {
    QVariantMap m = extra;
    // Inserted after the copy of extra, so the key argument wins if extra has a "key" of its own.
    m.insert("key", key);
    return m;
}

QStringList keys(const QList<QVariantMap>& list) {
    QStringList out;
    // An item without a "key" gives an empty string, so the result keeps the length and order of
    // the list.
    for (const auto& m : list) out << m.value("key").toString();
    return out;
}

// Records its own destruction in a shared log.
struct Tracked {
    Tracked(QStringList& log, QString name) : log(log), name(std::move(name)) {}
    // The destructor's body runs before the members are destroyed, so name is still valid here.
    // The log is held by reference and must outlive the object.
    ~Tracked() { log << name; }
    QStringList& log;
    QString name;
};

}  // namespace

// ---- notifiers ------------------------------------------------------------------------

TEST(StateNotifier, NotifiesOnlyWhenTheValueChanges) {
    StateNotifier<bool> n(false);
    QSignalSpy spy(&n, &NotifierBase::changed);
    // set() returns whether the value changed. The notifier starts at false, so this call is no
    // change and sends no signal.
    EXPECT_FALSE(n.set(false));
    EXPECT_TRUE(n.set(true));
    EXPECT_FALSE(n.set(true));  // the same value twice notifies once
    EXPECT_EQ(spy.count(), 1);

    // A counter signals every request.
    StateNotifier<int> counter(0);
    QSignalSpy counted(&counter, &NotifierBase::changed);
    // update() derives the new value from the current one, 0 to 1 to 2. Each result differs from
    // the last, so two requests in a row both get through, where a flag set to true twice would
    // signal once.
    counter.update([](int v) { return v + 1; });
    counter.update([](int v) { return v + 1; });
    EXPECT_EQ(counted.count(), 2);
    EXPECT_EQ(counter.value(), 2);
}

TEST(StateNotifier, ListenersGetThePreviousAndTheNextValue) {
    QObject context;
    StateNotifier<QString> n(QStringLiteral("a"));
    QStringList seen;
    n.listen(&context,
             [&](const QString& prev, const QString& next) { seen << prev + ">" + next; });
    QStringList watched;
    // watch() calls back at once with the current value and then on each change, while listen()
    // waits for a change. That is why watched starts with "a" and has three entries against two in
    // seen.
    n.watch(&context, [&](const QString& v) { watched << v; });
    n.set(QStringLiteral("b"));
    n.set(QStringLiteral("c"));
    EXPECT_EQ(seen, (QStringList{"a>b", "b>c"}));
    EXPECT_EQ(watched, (QStringList{"a", "b", "c"}));
}

TEST(StateNotifier, EqualityOfFunctionsMessagesAndOptionals) {
    StateNotifier<std::function<void()>> closer;
    QSignalSpy spy(&closer, &NotifierBase::changed);
    // std::function has no comparison between two functions, only with null. Empty over empty is
    // therefore the one case treated as equal; none to closure, closure to closure and closure to
    // none make the three signals.
    closer.set({});  // none over none
    closer.set([] {});
    closer.set([] {});  // two closures never compare equal
    closer.set({});
    EXPECT_EQ(spy.count(), 3);

    dovur::v1::X_ScheduledRecordingItem a;
    a.set_id(1);
    a.set_title("ニュース");
    StateNotifier<QList<dovur::v1::X_ScheduledRecordingItem>> list;
    QSignalSpy listSpy(&list, &NotifierBase::changed);
    // The list takes a copy of the message, so changing a's title below does not touch the stored
    // value. The second set() is equal by content and silent, the third differs in its title: two
    // signals.
    list.set({a});
    list.set({a});  // same content
    a.set_title("天気");
    list.set({a});
    EXPECT_EQ(listSpy.count(), 2);

    StateNotifier<std::optional<QDateTime>> time;
    QSignalSpy timeSpy(&time, &NotifierBase::changed);
    // A default-constructed optional is already empty, so this sends nothing. The first time value
    // signals, and an equal one built separately does not.
    time.set(std::nullopt);
    time.set(QDateTime::fromSecsSinceEpoch(5));
    time.set(QDateTime::fromSecsSinceEpoch(5));
    EXPECT_EQ(timeSpy.count(), 1);
}

// ---- provider scope -------------------------------------------------------------------

namespace {
// Static storage lets the factories below use the log without a capture, and lets it outlive the
// scopes local to a test.
QStringList gLog;
const Provider<Tracked> firstProvider{
    "first", [](ProviderScope&) { return std::make_unique<Tracked>(gLog, "first"); }};
const Provider<Tracked> secondProvider{
    "second", [](ProviderScope& s) {
        (void)s.read(firstProvider);  // made while second is made
        return std::make_unique<Tracked>(gLog, "second");
    }};
// A family makes one object per argument. The argument goes into the name so that the log can tell
// the objects apart.
const ProviderFamily<Tracked, int> familyProvider{"family", [](ProviderScope&, const int& n) {
                                                      return std::make_unique<Tracked>(
                                                          gLog, QString("family%1").arg(n));
                                                  }};
const Provider<Tracked> selfProvider{"self", [](ProviderScope& s) {
                                         (void)s.read(selfProvider);
                                         return std::make_unique<Tracked>(gLog, "self");
                                     }};
}  // namespace

TEST(ProviderScope, MakesOnFirstReadAndDisposesNewestFirst) {
    gLog.clear();
    {
        // The inner block ends the scope's life before the log is compared; the destructor does
        // the disposing here, with no call to dispose().
        ProviderScope scope;
        // exists() asks without making anything. The provider turns up below merely because the
        // factory of secondProvider reads it.
        EXPECT_FALSE(scope.exists(firstProvider));
        Tracked& second = scope.read(secondProvider);
        EXPECT_TRUE(scope.exists(firstProvider));
        EXPECT_EQ(&scope.read(secondProvider), &second);  // one object per scope
        Tracked* one = &scope.read(familyProvider, 1);
        Tracked* two = &scope.read(familyProvider, 2);
        EXPECT_NE(one, two);
        EXPECT_EQ(&scope.read(familyProvider, 1), one);
        // Four objects: first, second, family1 and family2. The repeated reads returned existing
        // ones and added nothing.
        EXPECT_EQ(scope.size(), 4);
    }
    // Made: first (inside second), second, family1, family2.
    EXPECT_EQ(gLog, (QStringList{"family2", "family1", "second", "first"}));
}

TEST(ProviderScope, RefusesCyclesAndReadsInADisposedScope) {
    ProviderScope scope;
    // The exception from the inner read passes out through the outer one, and the failed attempt
    // leaves no entry behind, hence the size of 0.
    EXPECT_THROW((void)scope.read(selfProvider), std::logic_error);
    EXPECT_EQ(scope.size(), 0);
    scope.dispose();
    EXPECT_TRUE(scope.isDisposed());
    // This provider reads normally in a live scope, so the throw comes from the disposal alone.
    EXPECT_THROW((void)scope.read(firstProvider), std::logic_error);
}

TEST(ProviderScope, AnOverrideReplacesTheFactoryInThatScopeOnly) {
    gLog.clear();
    ProviderScope a;
    // The override belongs to scope a and not to the shared provider constant, so b still runs the
    // original factory. It has to be set before the provider's first read in that scope.
    a.overrideWith(firstProvider,
                   [](ProviderScope&) { return std::make_unique<Tracked>(gLog, "fake"); });
    EXPECT_EQ(a.read(firstProvider).name, "fake");
    ProviderScope b;
    EXPECT_EQ(b.read(firstProvider).name, "first");
    EXPECT_THROW(a.overrideWith(firstProvider, {}), std::logic_error);  // already made
}

TEST(ProviderScope, IsFoundThroughTheWidgetTree) {
    ProviderScope scope;
    QWidget host;
    auto* child = new QWidget(&host);
    auto* grandChild = new QWidget(child);
    EXPECT_EQ(ProviderScope::of(grandChild), nullptr);
    scope.attachTo(&host);
    // The scope is attached to host, two levels up, so the lookup has to climb through the
    // parents. Disposing the scope ends the link, and the same lookup gives null again.
    EXPECT_EQ(ProviderScope::of(grandChild), &scope);
    scope.dispose();
    EXPECT_EQ(ProviderScope::of(grandChild), nullptr);
}

// ---- providers ------------------------------------------------------------------------

TEST(Providers, StartFromTheirInitialValuesInEveryNewScope) {
    // The second round is what proves isolation: a value kept outside the scope would show up
    // there, for instance as port 40001 in place of 50051.
    for (int round = 0; round < 2; ++round) {
        ProviderScope scope;
        EXPECT_EQ(scope.read(gprcPortProvider).value(), 50051);
        EXPECT_EQ(scope.read(gprcPortEpgProvider).value(), 50052);
        EXPECT_EQ(scope.read(gprcPortThmbProvider).value(), 50053);
        EXPECT_EQ(scope.read(gprcPortContentProvider).value(), 50054);
        EXPECT_EQ(scope.read(gprcPortChannelProvider).value(), 50055);
        EXPECT_EQ(scope.read(streamPortProvider).value(), 8000);
        EXPECT_EQ(scope.read(streamCmfvPortProvider).value(), 8002);
        EXPECT_EQ(scope.read(streamCmfaPortProvider).value(), 8003);
        EXPECT_EQ(scope.read(connectingTunerStateProvider).value(), ConnectingTunerState::standby);
        EXPECT_TRUE(scope.read(isKrConnectionUpdateEnabledProvider).value());
        EXPECT_TRUE(scope.read(appActiveProvider).value());
        EXPECT_TRUE(scope.read(isPhoneProvider).value());
        EXPECT_FALSE(scope.read(outsideConnectProvider).value());
        EXPECT_EQ(scope.read(deviceActionProvider).value(), OneShotAction::none);
        EXPECT_EQ(scope.read(dialogEventProvider).value().code, 0U);
        EXPECT_TRUE(scope.read(contentListProvider).value().isEmpty());
        EXPECT_TRUE(scope.read(channelListProviderCS).value().isEmpty());
        EXPECT_TRUE(scope.read(scheduledRecordItemsProvider).value().isEmpty());
        EXPECT_FALSE(scope.read(oneRecordItemProvider).value().has_value());
        EXPECT_EQ(scope.read(latestDateTimePlayedRankingsProvider).value().date(),
                  QDate(1900, 1, 1));
        EXPECT_TRUE(scope.read(dovCloudDownloadFlowProvider).value());
        EXPECT_EQ(scope.read(notificationsProvider).value().unreadCount(), 0);
        EXPECT_TRUE(scope.read(isRootTopProvider).value());
        EXPECT_TRUE(scope.read(homeRankingVisibleProvider).value());
        EXPECT_EQ(scope.read(pcSleepStopVideoProvider).value(), 0);
        EXPECT_EQ(scope.read(tvHandoffToLeftTriggerProvider).value(), 0);
        EXPECT_EQ(scope.read(pendingRightRouteProvider).value(), PendingRightRoute::none);
        EXPECT_EQ(scope.read(themeIndexProvider).value(), 0);
        EXPECT_EQ(scope.read(tvLandingFocusNodeProvider).label(), "tvLanding");
        // Changed values do not survive into the next round's scope.
        scope.read(gprcPortProvider).set(40001);
        scope.read(contentListProvider).addItem(item("1"));
        scope.read(outsideConnectProvider).set(true);
    }
}

TEST(Providers, ChannelListProviderPerWave) {
    // Addresses are compared, so the function must return the global provider itself and not a
    // copy. The TR list is the one without a suffix here, unlike its KR counterpart.
    EXPECT_EQ(&getChannelListProvider(WaveSource::TR), &channelListProvider);
    EXPECT_EQ(&getChannelListProvider(WaveSource::BS), &channelListProviderBS);
    EXPECT_EQ(&getChannelListProvider(WaveSource::CS), &channelListProviderCS);
    EXPECT_EQ(&getKRChannelListProvider(WaveSource::TR), &krChannelListProviderTR);
    EXPECT_EQ(&getKRChannelListProvider(WaveSource::BS), &krChannelListProviderBS);
    EXPECT_EQ(&getKRChannelListProvider(WaveSource::CS), &krChannelListProviderCS);
}

TEST(Providers, LikesCacheStopsItsTimerWithTheScope) {
    ProviderScope scope;
    // QPointer turns null when its QObject is destroyed, so it can be asked after the disposal,
    // when a plain pointer would dangle.
    QPointer<ProgramLikesNotifier> likes(&scope.read(programLikesProvider));
    EXPECT_TRUE(likes->pruneTimerActive());
    scope.dispose();
    EXPECT_TRUE(likes.isNull());
}

// ---- list notifiers -------------------------------------------------------------------

TEST(ProgramListNotifier, AddRemoveUpdate) {
    ProgramListNotifier n;
    QSignalSpy spy(&n, &NotifierBase::changed);
    n.addItem(item("a"));
    n.addItem(item("b"));
    // A second item under a listed key: a removal that stopped at the first match would leave "a"
    // in the list.
    n.addItem(item("a", {{"dup", true}}));
    n.removeItem("a");  // every match
    EXPECT_EQ(keys(n.value()), (QStringList{"b"}));
    n.updateEntry(item("b", {{"title", "x"}}));
    EXPECT_EQ(n.value().first().value("title").toString(), "x");
    // The spy already holds the signals of the changes above, so the check compares against this
    // count and not against zero.
    const int before = spy.count();
    n.updateEntry(item("zzz"));  // not listed: nothing published
    EXPECT_EQ(spy.count(), before);
}

// ---- likes and JSON -------------------------------------------------------------------

TEST(ProgramLikesNotifier, KeysEncodeTheTitleAndTheStart) {
    // The title is percent-encoded from its UTF-8 bytes: each katakana character becomes three
    // escapes and the space becomes %20. The start time is left as it is, colons included.
    const QString a =
        ProgramLikesNotifier::buildId(WaveSource::BS, 101, 5, "2024-05-01T21:00:00", "ニュース 7");
    EXPECT_EQ(a,
              "WaveSource.BS_101_5_2024-05-01T21:00:00_%E3%83%8B%E3%83%A5%E3%83%BC%E3%82%B9%207");
    // These marks stay unescaped, the same set as in JavaScript's encodeURIComponent.
    // QUrl::toPercentEncoding would by default escape !, *, ' and the parentheses.
    EXPECT_EQ(ProgramLikesNotifier::buildId(WaveSource::TR, 1, 2, "s", "a-_.!~*'()b"),
              "WaveSource.TR_1_2_s_a-_.!~*'()b");
    // The same title at another start gets a key of its own, so a repeated programme does not
    // share an entry.
    EXPECT_NE(a, ProgramLikesNotifier::buildId(WaveSource::BS, 101, 5, "2024-05-01T21:30:00",
                                               "ニュース 7"));
}

TEST(ProgramLikesNotifier, EntriesExpireAfterAnHour) {
    ProgramLikesNotifier likes;
    qint64 now = 1'000'000'000'000;
    // The lambda captures now by reference, so changing the variable moves the notifier's clock.
    // The unit is milliseconds.
    likes.setClockForTests([&now] { return now; });
    likes.update("old", {{"count", 1}});
    now += 2000;
    likes.update("young", {{"count", 2}});
    // update() adds the expiry to the stored entry itself: the time of the call plus 3,600,000 ms.
    EXPECT_EQ(likes.value().value("old").value("_expireAt").toLongLong(),
              1'000'000'000'000 + 3'600'000);
    now = 1'000'000'000'000 + 3601 * 1000;  // "old" 3601 s, "young" 3599 s
    likes.prune();
    EXPECT_FALSE(likes.value().contains("old"));
    EXPECT_TRUE(likes.value().contains("young"));
}

namespace {
// Keeps the callbacks instead of answering, so a test decides when a reply arrives, with what
// content, and whether the cache still exists by then. The index in pending is the order of the
// requests.
class FakeLikes final : public ProgramLikesClient {
  public:
    void getProgramLikes(const QString& type, qint64, qint64, const QString&, const QString&,
                         std::function<void(std::optional<QVariantMap>)> done) override {
        types << type;
        pending.push_back(std::move(done));
    }
    QStringList types;
    std::vector<std::function<void(std::optional<QVariantMap>)>> pending;
};
}  // namespace

TEST(ProgramLikesNotifier, FetchIfAbsentStoresOrForgetsTheAnswer) {
    FakeLikes client;
    auto likes = std::make_unique<ProgramLikesNotifier>();
    likes->fetchIfAbsent(client, "bs", WaveSource::BS, 101, 5, "s", "t");
    ASSERT_EQ(client.pending.size(), 1U);
    // The answer is stored under the key that buildId() forms from the same wave, numbers, start
    // and title.
    client.pending[0](QVariantMap{{"count", 3}});
    const QString key = ProgramLikesNotifier::buildId(WaveSource::BS, 101, 5, "s", "t");
    EXPECT_EQ(likes->value().value(key).value("count").toInt(), 3);
    likes->fetchIfAbsent(client, "bs", WaveSource::BS, 101, 5, "s", "t");  // present: no request
    EXPECT_EQ(client.pending.size(), 1U);
    // The entry has to go first, since a present one would suppress the request that the next step
    // answers.
    likes->remove(key);
    likes->fetchIfAbsent(client, "bs", WaveSource::BS, 101, 5, "s", "t");
    // An empty answer leaves no entry, so the next fetch sends a request again, which becomes
    // pending[2].
    client.pending[1](std::nullopt);
    EXPECT_FALSE(likes->value().contains(key));
    // An answer after the cache is gone is dropped.
    likes->fetchIfAbsent(client, "bs", WaveSource::BS, 101, 5, "s", "t");
    // Destroys the notifier while the client still holds its callback. The callback must notice
    // this, because touching the notifier would then be a use after free.
    likes.reset();
    client.pending[2](QVariantMap{{"count", 1}});
    // Four calls but three requests: the second call found its entry present.
    EXPECT_EQ(client.types, (QStringList{"bs", "bs", "bs"}));
}

TEST(JsonNotifier, AcceptsOneUpdatePerTenSeconds) {
    JsonNotifier n;
    QDateTime now = QDateTime::currentDateTime();
    n.setClockForTests([&now] { return now; });
    // The update time starts at the epoch, far more than ten seconds back, so the first update is
    // accepted.
    EXPECT_EQ(n.value().updateTime, QDateTime::fromMSecsSinceEpoch(0));
    EXPECT_TRUE(n.updateIfStale({{"a", 1}}));
    now = now.addSecs(9);
    EXPECT_FALSE(n.updateIfStale({{"a", 2}}));
    EXPECT_EQ(n.value().data.value("a").toInt(), 1);
    // Exactly ten seconds after the accepted update is enough. The refused attempt at nine seconds
    // did not restart the wait, or this one would come a second after it and fail too.
    now = now.addSecs(1);
    EXPECT_TRUE(n.updateIfStale({{"a", 3}}));
    EXPECT_EQ(n.value().data.value("a").toInt(), 3);
}

TEST(VideoEventNotifier, AnErrorStaysUntilCleared) {
    VideoEventNotifier n;
    n.emitEvent({"BufferingStarted", {}});
    n.emitEvent({"VideoErrorOccurred", {{"category", "stream"}}});
    // While an error is held, later events are ignored, so the end of buffering cannot hide it.
    // After clear() the same event is taken.
    n.emitEvent({"BufferingEnded", {}});
    EXPECT_EQ(n.value()->kind, "VideoErrorOccurred");
    n.clear();
    n.emitEvent({"BufferingEnded", {}});
    EXPECT_EQ(n.value()->kind, "BufferingEnded");
}

// ---- item stepping and addresses ------------------------------------------------------

TEST(ItemStepping, SkipsWhatCannotBePlayed) {
    // A nonzero referServiceId marks a channel that stepping passes over. remote_prohibit counts
    // only when the caller is outside, so "c" is reachable in one case and skipped in another.
    auto channel = [](const QString& key, int referService, int remoteProhibit) {
        return item(key, {{"epg_base", QVariantMap{{"referServiceId", referService}}},
                          {"remote_prohibit", remoteProhibit}});
    };
    const QList<QVariantMap> channels{channel("a", 0, 0), channel("b", 7, 0), channel("c", 0, 1),
                                      channel("d", 0, 0)};
    struct Case {
        QString from;
        bool next;
        bool outside;
        QString expect;
    };
    const Case cases[] = {
        {"d", true, false, "a"},   // wraps
        {"a", true, false, "c"},   // the shared service b is skipped
        {"a", true, true, "d"},    // from outside, c forbids remote viewing
        {"a", false, false, "d"},  // backwards wraps
        {"zz", true, false, ""},   // not listed
    };
    for (const Case& c : cases) {
        // The fourth argument is true for the channel lists and false for the recordings below.
        // When nothing is found the result is an empty map, whose "key" reads as the empty string
        // expected for "zz".
        EXPECT_EQ(getNextOrPreviousItem(channels, c.from, c.next, true, c.outside)
                      .value("key")
                      .toString(),
                  c.expect)
            << c.from.toStdString();
    }
    // Only the current item qualifies: it is the answer from anywhere.
    const QList<QVariantMap> single{channel("x", 3, 0), channel("y", 0, 0), channel("z", 3, 0)};
    EXPECT_EQ(getNextOrPreviousItem(single, "y", true, true, false).value("key").toString(), "y");
    EXPECT_EQ(getNextOrPreviousItem(single, "x", false, true, false).value("key").toString(), "y");
    // Here the current item does not qualify either, so a full turn ends with an empty map instead
    // of coming back to "x".
    const QList<QVariantMap> none{channel("x", 3, 0), channel("z", 3, 0)};
    EXPECT_TRUE(getNextOrPreviousItem(none, "x", true, true, false).isEmpty());
    EXPECT_TRUE(getNextOrPreviousItem({}, "x", true, true, false).isEmpty());

    // Recordings: one whose upload to the cloud is in progress is skipped.
    dovur::v1::VideoItemProp uploading;
    uploading.set_krrecordedstateex(4);
    // The state travels inside the message stored under "origin". "r3" has no "origin" and is
    // accepted, so a missing one does not block an item.
    const QList<QVariantMap> recordings{
        item("r1"), item("r2", {{"origin", QVariant::fromValue(uploading)}}), item("r3")};
    EXPECT_EQ(getNextOrPreviousItem(recordings, "r1", true, false, false).value("key").toString(),
              "r3");
}

TEST(KrWebUrl, FormsTheTunersBaseAddress) {
    EXPECT_EQ(krWebUrl("192.168.1.5"), "http://192.168.1.5");
    // An IPv6 address needs brackets in a URL, as its colons would otherwise be read as the start
    // of a port.
    EXPECT_EQ(krWebUrl("fe80::1"), "http://[fe80::1]");
    EXPECT_EQ(krWebUrlWithPort(DiscoveredDevice{"u", QHostAddress("192.168.1.5"), "", "", 8000}),
              "http://192.168.1.5:8000");
    // Port 80 is the default for http and is left out of the address.
    EXPECT_EQ(krWebUrlWithPort(DiscoveredDevice{"u", QHostAddress("10.0.0.2"), "", "", 80}),
              "http://10.0.0.2");
}

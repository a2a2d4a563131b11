// The guide loader over a small stored guide: columns, placeholders, blocks, stops, the
// present-programme patch and bad stored data.

#include "guide/epg_group_provider.h"
#include "guide_fixture.h"

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;

namespace {

// Renders a column as one comparable string in Japan time: "ph " or the event id, then begin and
// end. Dates and seconds are not shown, so a placeholder that ends at midnight reads
// "23:30-00:00". A negative count renders the whole list.
QString spans(const QList<EPGProgramItem>& items, int count = -1) {
    QStringList out;
    for (const auto& i : items) {
        // Tested before the append, so a count of 0 gives an empty string and a count beyond the
        // list renders all of it.
        if (count >= 0 && out.size() >= count) break;
        const QString b = i.begin.toTimeZone(japanZone()).toString(QStringLiteral("HH:mm"));
        const QString e = i.end.toTimeZone(japanZone()).toString(QStringLiteral("HH:mm"));
        out << (i.isPlaceholder() ? QStringLiteral("ph ")
                                  : QStringLiteral("%1 ").arg(i.program->eventId)) +
                   b + QLatin1Char('-') + e;
    }
    return out.join(QStringLiteral(", "));
}

// Counts the programmes in a column and leaves placeholders out. Unlike spans with a count, it
// covers the whole window, so a duplicate far down the column would show here.
int realCount(const EPGChannelGroup& g) {
    int n = 0;
    for (const auto& i : g.items) n += i.isPlaceholder() ? 0 : 1;
    return n;
}

}  // namespace

// A gap is cut at full hours of the clock, not every 60 minutes from its start: 10:20 to 12:40
// gives 40 minutes, a whole hour, then 40 minutes. A gap of no length gives no item at all.
TEST(GuidePlaceholders, CutAtEveryFullHour) {
    struct Case {
        QDateTime from, to;
        QString expected;
    };
    // jst falls back to the 27th, so the end of the midnight case names day 28; without it the end
    // would lie 23 hours before the start.
    const Case cases[] = {
        {jst(10, 20), jst(12, 40), "ph 10:20-11:00, ph 11:00-12:00, ph 12:00-12:40"},
        {jst(10, 0), jst(11, 0), "ph 10:00-11:00"},
        {jst(10, 5), jst(10, 5), ""},
        {jst(23, 30), jst(0, 30, 0, 28), "ph 23:30-00:00, ph 00:00-00:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans(EPGGroupNotifier::hourlyPlaceholders(c.from, c.to)), c.expected)
            << c.from.toString().toStdString();
}

class GuideLoaderTest : public GuideStoreTest {};

// The channels go in out of order to show how columns are sorted. Ids compare as numbers, with ids
// that are not numbers last: "1", "011" (11), "abc". Service ids would have put "abc" (1032)
// before "011" (1040), and plain text order would have put "011" first.
TEST_F(GuideLoaderTest, ColumnsOfTheWaveInChannelOrder) {
    addChannel("abc", 32736, 1032, "C");
    addChannel("011", 32736, 1040, "B");
    addChannel("1", 32736, 1024, "A");
    // 1025 is 128 * 8 + 1, so this service gets no column although its network is the same as that
    // of its neighbours.
    addChannel("2", 32736, 1025, "odd");  // not a multiple of 8
    addChannel("101", 4, 101, "BS");
    EPGGroupNotifier tr(ChannelType::tr, options());
    finish(tr.loadInitial());
    QStringList ids;
    for (const auto& g : tr.value().groups) ids << g.channel.channel_id;
    EXPECT_EQ(ids, QStringList({"1", "011", "abc"}));
    // The phase is about programmes, not columns: three columns exist here and the load still ends
    // as empty.
    EXPECT_EQ(tr.value().phase, EPGLoadPhase::empty);  // placeholders only
    EXPECT_EQ(tr.value().errorMessage, kNoGuideData);
    // A resume turns that into fully loaded.
    finish(tr.resumeIfNeeded());
    EXPECT_EQ(tr.value().phase, EPGLoadPhase::fullyLoaded);
    EPGGroupNotifier bs(ChannelType::bs, options());
    finish(bs.loadInitial());
    ASSERT_EQ(bs.value().groups.size(), 1);
    EXPECT_EQ(bs.value().groups[0].channel.channel_id, "101");
}

// A saved channel list narrows the wave to the channels it names. When none of them is stored, the
// load ends with no columns at all, unlike the test above, where columns exist but hold no
// programme.
TEST_F(GuideLoaderTest, SavedViewChannelsAndNoChannel) {
    addChannel("1", 32736, 1024);
    addChannel("2", 32736, 1032);
    saved = {QVariantMap{{"channel_id", "2"}, {"network_id", 32736}}};
    EPGGroupNotifier tr(ChannelType::tr, options());
    finish(tr.loadInitial());
    ASSERT_EQ(tr.value().groups.size(), 1);
    EXPECT_EQ(tr.value().groups[0].channel.channel_id, "2");
    // The same notifier picks this up on its next load, because options() passes a callback that
    // reads saved rather than a copy of the list.
    saved = {QVariantMap{{"channel_id", "9"}, {"network_id", 1}}};
    finish(tr.loadInitial());
    EXPECT_EQ(tr.value().phase, EPGLoadPhase::empty);
    EXPECT_TRUE(tr.value().groups.isEmpty());
    EXPECT_EQ(tr.value().errorMessage, kNoGuideData);
}

// One column that meets the loader's edge cases together. With now at 10:20 the window starts at
// 10:00 and the first block ends at 13:00. Events 4, 9 and 10 are left out, which leaves the eight
// programmes counted below.
TEST_F(GuideLoaderTest, ColumnIsGapFreeWithProgrammesAndPlaceholders) {
    addChannel("101", 4, 101);
    // Keeps its own begin of 09:30 in the column; it is not trimmed to the window start.
    addEvent(4, 101, 1, jst(9, 30), jst(10, 20));   // began before the window
    addEvent(4, 101, 2, jst(10, 40), jst(12, 30));  // runs across the 12:00 boundary? no
    // It belongs to both the block before 13:00 and the one after it, so merging the second block
    // must not add it again.
    addEvent(4, 101, 3, jst(12, 30), jst(13, 10));  // across the 13:00 block boundary
    addEvent(4, 101, 4, jst(8, 0), jst(9, 0));      // ended before the window
    addEvent(4, 101, 5, jst(13, 20), QDateTime());  // no end: 1,800 s
    // Both stay in the column although they overlap. The next placeholder starts at 14:50, the
    // later of the two ends.
    addEvent(4, 101, 6, jst(14, 0), jst(14, 30));   // overlapping pair
    addEvent(4, 101, 7, jst(14, 10), jst(14, 50));
    addEvent(4, 101, 8, jst(15, 0), jst(15, 0));                       // zero length
    addEvent(4, 101, 9, jst(15, 10), jst(15, 20), "ref", true, 77);    // refers elsewhere
    // Wave type 2 is forced here, the value the fixture gives to network 4, so the network id
    // alone sets this event apart.
    addEvent(1, 101, 10, jst(15, 30), jst(15, 40), "tr", true, 0, 2);  // not a BS network
    // Missing detail does not hide an event: it still fills 16:00-16:30.
    addEvent(4, 101, 11, jst(16, 0), jst(16, 30), "no detail", false);
    now = jst(10, 20);
    EPGGroupNotifier bs(ChannelType::bs, options());
    // The window start is known before any load has run: now cut down to the full hour.
    EXPECT_EQ(bs.startDateTime(), jst(10, 0));
    finish(bs.loadInitial());
    ASSERT_EQ(bs.value().phase, EPGLoadPhase::fullyLoaded);
    const auto& items = bs.value().groups[0].items;
    EXPECT_EQ(spans(items, 14),
              "1 09:30-10:20, ph 10:20-10:40, 2 10:40-12:30, 3 12:30-13:10, ph 13:10-13:20, "
              "5 13:20-13:50, ph 13:50-14:00, 6 14:00-14:30, 7 14:10-14:50, ph 14:50-15:00, "
              "8 15:00-15:00, ph 15:00-16:00, 11 16:00-16:30, ph 16:30-17:00");
    // Every programme once; the window's end closes the column.
    EXPECT_EQ(realCount(bs.value().groups[0]), 8);
    EXPECT_EQ(items.last().end, jst(10, 0).addSecs(EPGGroupNotifier::kWindowSeconds));
    // Equal begins are allowed, since event 8 and the placeholder after it both begin at 15:00.
    for (int i = 1; i < items.size(); ++i) EXPECT_FALSE(items[i].begin < items[i - 1].begin) << i;
}

// The long pause holds the loader between its first and second block, so the state in between can
// be examined. From 09:00 the first block reaches 12:00.
TEST_F(GuideLoaderTest, LoadedUntilStaleAndCancelResume) {
    addChannel("101", 4, 101);
    addEvent(4, 101, 1, jst(11, 0), jst(11, 30));
    now = jst(9, 5);
    EPGGroupNotifier bs(ChannelType::bs, options(100000));  // one block, then a long pause
    Future<void> run = bs.loadInitial();
    ASSERT_TRUE(waitUntil([&] { return bs.value().phase == EPGLoadPhase::backgroundLoading; }));
    EXPECT_EQ(bs.value().loadedUntil, jst(12, 0));
    // The limit is inclusive: 12:00 itself counts as loaded, one minute later does not.
    EXPECT_TRUE(bs.isLoadedFor(jst(12, 0)));
    EXPECT_FALSE(bs.isLoadedFor(jst(12, 1)));
    EXPECT_FALSE(bs.isStale());
    // Staleness follows the clock hour, not the age of the load. Loaded at 09:05, the guide turns
    // stale at 10:00, after 55 minutes.
    now = jst(9, 59, 59);
    EXPECT_FALSE(bs.isStale());
    now = jst(10, 0);
    EXPECT_TRUE(bs.isStale());
    // Back inside the 09:00 hour, so that the second notifier below gets a window from 09:00 too.
    now = jst(9, 30);
    // The loader sits in a pause of 100 seconds and finish waits 30 at most, so the cancel has to
    // cut the pause short. Phase and loadedUntil stay as they were.
    bs.cancel();
    finish(run);
    EXPECT_EQ(bs.value().phase, EPGLoadPhase::backgroundLoading);
    EXPECT_EQ(bs.value().loadedUntil, jst(12, 0));
    EXPECT_FALSE(bs.isRunning());

    // A cancel right at the start: nothing merged, and a resume loads from the window start.
    EPGGroupNotifier again(ChannelType::bs, options());
    Future<void> first = again.loadInitial();
    again.cancel();
    finish(first);
    EXPECT_EQ(again.value().phase, EPGLoadPhase::initialLoading);
    // The column is already there after the early cancel, but without items, not even
    // placeholders.
    ASSERT_EQ(again.value().groups.size(), 1);
    EXPECT_TRUE(again.value().groups[0].items.isEmpty());
    EXPECT_EQ(again.value().loadedUntil, again.startDateTime());
    finish(again.resumeIfNeeded());
    EXPECT_EQ(again.value().phase, EPGLoadPhase::fullyLoaded);
    EXPECT_EQ(spans(again.value().groups[0].items, 4),
              "ph 09:00-10:00, ph 10:00-11:00, 1 11:00-11:30, ph 11:30-12:00");
    EXPECT_TRUE(again.isLoadedFor(jst(23, 0, 0, 31)));
}

// A second loadInitial replaces a load still under way. Both futures must finish, so a caller
// waiting on the first one is not left hanging.
TEST_F(GuideLoaderTest, LoadInitialDuringALoadStartsAfresh) {
    addChannel("101", 4, 101);
    addEvent(4, 101, 1, jst(10, 30), jst(11, 0));
    addEvent(4, 101, 2, jst(12, 0), jst(12, 30));
    EPGGroupNotifier bs(ChannelType::bs, options(100000));
    Future<void> first = bs.loadInitial();
    ASSERT_TRUE(waitUntil([&] { return bs.value().phase == EPGLoadPhase::backgroundLoading; }));
    now = jst(11, 5);  // a new hour: the new load has a new window
    bs.setBlockPauseForTests(0);
    Future<void> second = bs.loadInitial();
    finish(first);
    finish(second);
    EXPECT_EQ(bs.value().phase, EPGLoadPhase::fullyLoaded);
    EXPECT_EQ(bs.startDateTime(), jst(11, 0));
    // The programme that ended before the new window is gone; placeholders from 11:00.
    EXPECT_EQ(spans(bs.value().groups[0].items, 1), "ph 11:00-12:00");
    // Event 1 ends at 11:00, exactly where the new window begins, and that counts as outside.
    // Event 2 remains.
    EXPECT_EQ(realCount(bs.value().groups[0]), 1);
}

// Present programmes are patched into loaded columns. Column 101 holds placeholders, which are cut
// around the new item: 10:00-11:00 becomes 10:00-10:15 and 10:45-11:00. Column 102 holds
// programmes 50 and 51, and both are dropped whole because 10:30-11:00 touches each of them.
TEST_F(GuideLoaderTest, PresentProgrammePatch) {
    addChannel("101", 4, 101);
    addChannel("102", 4, 102);
    addEvent(4, 102, 50, jst(10, 0), jst(10, 40));
    addEvent(4, 102, 51, jst(10, 40), jst(11, 30));
    now = jst(10, 20);
    EPGGroupNotifier bs(ChannelType::bs, options());
    finish(bs.loadInitial());
    auto present = [](qint64 service, qint64 event, QDateTime b, QDateTime e) {
        store::VideoEPGInfoEntity p;
        p.eventId = event;
        p.title = QStringLiteral("ただいま放送中");
        p.scheduledStartTimeCache = b;
        p.scheduledEndTimeCache = e;
        store::VideoKRStreamPropEntity s;
        s.krNetworkId = 4;
        s.krServiceId = service;
        p.stream = s;
        return p;
    };
    // Taken before the call, because the patch may be published later; the wait looks for a
    // changed revision.
    const quint64 before = bs.value().revision;
    bs.applyPresentInfos(
        {present(101, 7, jst(10, 15), jst(10, 45)), present(102, 60, jst(10, 30), jst(11, 0))});
    ASSERT_TRUE(waitUntil([&] { return bs.value().revision != before; }));
    EXPECT_EQ(spans(bs.value().groups[0].items, 4),
              "ph 10:00-10:15, 7 10:15-10:45, ph 10:45-11:00, ph 11:00-12:00");
    // The events it overlaps are dropped; the present one takes their place (the stretch
    // after it stays as it was).
    EXPECT_EQ(spans(bs.value().groups[1].items, 2), "60 10:30-11:00, ph 11:30-12:00");
    // The same present again changes nothing and publishes nothing.
    const quint64 patched = bs.value().revision;
    bs.applyPresentInfos({present(101, 7, jst(10, 15), jst(10, 45))});
    // Leaves time for a late publication to show up; an immediate check could pass too early.
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(bs.value().revision, patched);
    // A new load brings the columns back without it: the same present is applied again.
    finish(bs.loadInitial());
    ASSERT_EQ(spans(bs.value().groups[0].items, 1), "ph 10:00-11:00");
    // Read after the reload, so that the wait below reacts to the patch and not to the load.
    const quint64 reloaded = bs.value().revision;
    bs.applyPresentInfos({present(101, 7, jst(10, 15), jst(10, 45))});
    ASSERT_TRUE(waitUntil([&] { return bs.value().revision != reloaded; }));
    EXPECT_EQ(spans(bs.value().groups[0].items, 2), "ph 10:00-10:15, 7 10:15-10:45");
}

// An error in a later block must not cost the user the blocks already merged.
TEST_F(GuideLoaderTest, FailedLoadKeepsWhatWasMerged) {
    addChannel("101", 4, 101);
    addEvent(4, 101, 1, jst(10, 30), jst(11, 0));
    EPGGroupNotifier bs(ChannelType::bs, options(100000));
    Future<void> run = bs.loadInitial();
    ASSERT_TRUE(waitUntil([&] { return bs.value().phase == EPGLoadPhase::backgroundLoading; }));
    // Renamed during the pause after the first block, so the failure hits the second one.
    db().exec("ALTER TABLE video_epg_info_entity RENAME TO gone");
    // Has to end the pause already running as well: nothing cancels this load, and finish gives up
    // after 30 seconds.
    bs.setBlockPauseForTests(0);
    finish(run);
    EXPECT_EQ(bs.value().phase, EPGLoadPhase::error);
    EXPECT_EQ(bs.value().errorMessage, kGuideLoadFailed);
    EXPECT_EQ(realCount(bs.value().groups[0]), 1);
    db().exec("ALTER TABLE gone RENAME TO video_epg_info_entity");
}

// The wave is the key: the same wave gives the same object, compared by address. Reading a
// notifier does not start a load, so its phase is still idle.
TEST_F(GuideLoaderTest, ProviderKeepsOneNotifierPerWave) {
    ProviderScope scope;
    auto& a = scope.read(epgGroupProvider, ChannelType::bs);
    auto& b = scope.read(epgGroupProvider, ChannelType::bs);
    auto& c = scope.read(epgGroupProvider, ChannelType::cs);
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &c);
    EXPECT_EQ(a.value().phase, EPGLoadPhase::idle);
}

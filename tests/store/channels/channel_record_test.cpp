/*
 * Follows a channel from a QVariantMap through Channel::fromMap into the channel table and back
 * out by ids or by search. minimalMap and fullMap supply the input. The tests of conversion,
 * numbering and keys work on plain values, while those on ChannelRecordTest put records through a
 * ChannelCollection on the fixture's database. fromMap also fills the half-width texts, genre
 * parts and start date parts, and search matches half-width words, so its test builds each record
 * from a map.
 */
#include "../store_fixtures.h"
#include "store/channels/channel.h"
#include "store/guide/epg_info.h"

#include <QSet>

using namespace korvane;
using namespace korvane::store;
using korvane::test::utc;

namespace {

QVariantMap minimalMap() {
    dovur::v1::VideoBroadcastProp origin;
    QVariantMap m;
    m.insert("branch_number", 0);
    m.insert("remote_prohibit", 0u);
    m.insert("origin", QVariant::fromValue(origin));
    return m;
}

QVariantMap fullMap(const QString& key, qint64 network, qint64 ts, qint64 service) {
    dovur::v1::VideoBroadcastProp origin;
    // The title and description in origin differ from those in the map, so a field filled from the
    // wrong one of the two shows up in ReadsEveryKey.
    origin.set_title("ニュース７");
    origin.mutable_epgbase()->set_dcdescription("きょうの出来事");
    origin.mutable_epgbase()->set_referserviceid(0);
    origin.mutable_epgbase()->set_refereventid(77);
    QVariantMap m = minimalMap();
    m.insert("origin", QVariant::fromValue(origin));
    m.insert("key", key);
    m.insert("source", 2);
    m.insert("broadcaster_id", 5u);
    m.insert("channel_id", "101");
    m.insert("branch_number", 2u);
    m.insert("channel_name", "ＭＩＮＡＴＯ ＢＳ");
    m.insert("title", "ニュース　ＡＢＣ");
    m.insert("genre", 0x1234u);
    m.insert("start_time", utc(2024, 3, 10, 23, 30));  // a Sunday in UTC
    m.insert("end_time", utc(2024, 3, 11, 0, 30));
    QVariantMap epg;
    epg.insert("dc_description", "ＡＢＣ特集");
    epg.insert("referServiceId", 0u);
    epg.insert("referEventId", 77u);
    m.insert("epg_base", epg);
    m.insert("target_uri", "http://192.168.1.5:8000/live/live/abc");
    m.insert("network_id", static_cast<uint>(network));
    m.insert("ts_id", static_cast<uint>(ts));
    m.insert("service_id", static_cast<uint>(service));
    m.insert("remote_prohibit", 1u);
    return m;
}

using ChannelRecordTest = korvane::test::StoreTest;

TEST(ChannelFromMap, DefaultsOfAMinimalMap) {
    const Channel c = Channel::fromMap(minimalMap());
    EXPECT_EQ(c.id, kNewRecordId);
    EXPECT_EQ(c.source, 1);
    EXPECT_EQ(c.broadcaster_id, 0);
    EXPECT_EQ(c.network_id, 0);
    EXPECT_EQ(c.service_id, 0);
    EXPECT_EQ(c.ts_id, 0);
    EXPECT_EQ(c.key, "");
    EXPECT_EQ(c.start_time, utc(1970, 1, 1));
    EXPECT_EQ(c.end_time, utc(1970, 1, 1));
    // Derived from the default start time: 1 January 1970 was a Thursday, day 4 when Monday is 1.
    EXPECT_EQ(c.start_weekday, 4);
    EXPECT_EQ(c.start_year, 1970);
    EXPECT_EQ(c.start_month, 1);
    EXPECT_EQ(c.genreMain, 0);
    EXPECT_EQ(c.genreSub, 0);
    EXPECT_EQ(c.epg_base, EpgBase{});
    EXPECT_EQ(c.origin, VideoBroadcastPropEntry{});
    EXPECT_EQ(c.dc_descriptionHalfWidth, "");
}

TEST(ChannelFromMap, ReadsEveryKey) {
    const Channel c = Channel::fromMap(fullMap("live/abc", 4, 16625, 101));
    EXPECT_EQ(c.key, "live/abc");
    EXPECT_EQ(c.source, 2);
    EXPECT_EQ(c.broadcaster_id, 5);
    EXPECT_EQ(c.channel_id, "101");
    EXPECT_EQ(c.branch_number, 2);
    EXPECT_EQ(c.genreMain, 3);  // 0x1234: low byte 0x34
    // The low byte 0x34 splits into its high half, 3, for the main genre and its low half, 4, for
    // the sub genre; the 0x12 above it is dropped.
    EXPECT_EQ(c.genreSub, 4);
    // 23:30 on Sunday 10 March in UTC gives 7. In a zone an hour or more ahead it would already be
    // Monday, so the weekday must be taken in UTC.
    EXPECT_EQ(c.start_weekday, 7);
    EXPECT_EQ(c.start_year, 2024);
    EXPECT_EQ(c.start_month, 3);
    EXPECT_EQ(c.channel_nameHalfWidth, "MINATO BS");
    EXPECT_EQ(c.titleHalfWidth, "ニュース ABC");
    EXPECT_EQ(c.title, "ニュース　ＡＢＣ");
    EXPECT_EQ(c.dc_descriptionHalfWidth, "ABC特集");
    EXPECT_EQ(c.epg_base.referEventId, 77);
    EXPECT_EQ(c.origin.title, "ニュース７");
    EXPECT_EQ(c.origin.epgBase.dc_description, "きょうの出来事");
    EXPECT_EQ(c.referServiceId, 0);
    EXPECT_EQ(c.krRemoteProhibit, 1);
    EXPECT_EQ(c.channelNumberWithBranch(), "101-02");
}

TEST(ChannelFromMap, WrongTypesFail) {
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"branch_number", QVariant()},  // must hold an integer
        {"branch_number", QVariant("1")},
        {"remote_prohibit", QVariant(1.5)},
        {"origin", QVariant("not a message")},
        {"network_id", QVariant("4")},
        {"title", QVariant(12)},
        {"start_time", QVariant("2024-01-01")},
        {"epg_base", QVariant(3)},
    };
    // Each case starts from a fresh minimal map with one entry changed, so the throw can be put
    // down to that entry. An invalid QVariant in the table means the entry is removed.
    for (const auto& c : cases) {
        QVariantMap m = minimalMap();
        if (c.value.isValid()) {
            m.insert(c.key, c.value);
        } else {
            m.remove(c.key);
        }
        EXPECT_THROW((void)Channel::fromMap(m), RecordTypeError) << c.key;
    }
}

TEST(ChannelNumber, PaddingAndBranch) {
    const struct {
        const char* id;
        qint64 branch;
        const char* out;
    } cases[] = {{"1", 0, "001"}, {"101", 2, "101-02"}, {"1234", 12, "1234-12"}, {"", 0, "000"}};
    // The id is padded to at least three digits and not cut, so 1234 stays whole. A branch other
    // than 0 follows after a dash with two digits, 2 giving -02.
    for (const auto& c : cases) {
        Channel ch;
        ch.channel_id = c.id;
        ch.branch_number = c.branch;
        EXPECT_EQ(ch.channelNumberWithBranch(), c.out);
    }
}

TEST(ChannelKeyTest, EqualityHashTextAndSameTs) {
    const ChannelKey a{4, 16625, 101}, b{4, 16625, 101}, c{4, 16625, 102};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    EXPECT_EQ(a.toString(), "4-16625-101");
    // Two of the three keys are equal, so the set holds 2. This needs qHash to agree with ==:
    // equal keys with different hashes could both be kept.
    QSet<ChannelKey> set{a, b, c};
    EXPECT_EQ(set.size(), 2);

    VideoKRStreamPropEntity stream;
    stream.krNetworkId = 4;
    stream.krTsId = 16625;
    stream.krServiceId = 101;
    EXPECT_EQ(ChannelKey::fromStream(stream), a);

    Channel x, y, z;
    x.network_id = y.network_id = 4;
    x.ts_id = y.ts_id = z.ts_id = 16625;
    x.service_id = 101;
    y.service_id = 102;
    z.network_id = 7;
    // x and y differ only in service id, which isSameTs ignores. z has the same ts_id but network
    // 7 instead of 4, so both of those ids must match.
    EXPECT_TRUE(x.isSameTs(y));
    EXPECT_FALSE(x.isSameTs(z));
    EXPECT_EQ(ChannelKey::fromChannel(x), a);
    EXPECT_EQ(toString(WaveSource::CS), "WaveSource.CS");
    EXPECT_EQ(toString(ChannelType::bs), "ChannelType.bs");
    EXPECT_EQ(waveSourceFromNetworkId(4), WaveSource::BS);
    EXPECT_EQ(waveSourceFromNetworkId(6), WaveSource::CS);
    EXPECT_EQ(waveSourceFromNetworkId(7), WaveSource::CS);
    EXPECT_EQ(waveSourceFromNetworkId(32736), WaveSource::TR);
}

TEST_F(ChannelRecordTest, RoundTripAndReplaceByKey) {
    ChannelCollection channels(db());
    Channel c = Channel::fromMap(fullMap("live/abc", 4, 16625, 101));
    const qint64 id = channels.put(c);
    auto stored = channels.all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, id);
    EXPECT_TRUE(stored[0].sameContent(c));

    // The same key again, with a newer programme: one record, the newer values.
    c.title = "天気予報";
    // The half-width title is a field of its own, filled by fromMap. Assigning title does not
    // update it, so both are set to keep the record consistent.
    c.titleHalfWidth = "天気予報";
    EXPECT_EQ(channels.put(c), id);
    stored = channels.all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "天気予報");
    EXPECT_EQ(channels.findByIds(4, 16625, 101)->title, "天気予報");
    EXPECT_FALSE(channels.findByIds(4, 16625, 999).has_value());
}

TEST_F(ChannelRecordTest, ChannelsWithoutALiveResourceKeepTheirOwnRecords) {
    ChannelCollection channels(db());
    // With an empty key the three ids decide which record is meant: service 102 gets its own row,
    // and the second put of 101 lands on the first.
    channels.put(Channel::fromMap(fullMap("", 4, 16625, 101)));
    channels.put(Channel::fromMap(fullMap("", 4, 16625, 102)));
    channels.put(Channel::fromMap(fullMap("", 4, 16625, 101)));  // the same service again
    EXPECT_EQ(channels.count(), 2);
    // Once it has a live resource, its keyed record takes over from the empty-key one.
    channels.put(Channel::fromMap(fullMap("live/101", 4, 16625, 101)));
    const auto all = channels.all();
    // Still two: the empty-key record of 102 and the keyed one of 101. A leftover empty-key record
    // of 101 would make it three.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(channels.findByIds(4, 16625, 101)->key == "live/101");
}

TEST_F(ChannelRecordTest, AnUnchangedRefreshWritesNothing) {
    ChannelCollection channels(db());
    std::vector<Channel> list;
    for (int s = 0; s < 20; ++s)
        list.push_back(Channel::fromMap(fullMap(QString("live/%1").arg(s), 4, 16625, s)));
    EXPECT_EQ(channels.putAll(list), 20);
    // Empties the write-ahead log after the twenty inserts, so the zero bytes expected below mean
    // that nothing was written since.
    checkpoint();
    const int before = totalChanges();
    EXPECT_EQ(channels.putAll(list), 0);
    for (const Channel& c : list) channels.put(c);
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(walBytes(), 0);  // not a page written, the id sequence included
    list[3].title = "変更";
    // putAll returns how many records it wrote: 20 new ones, 0 for the same list, then 1 for the
    // single changed title.
    EXPECT_EQ(channels.putAll(list), 1);
    EXPECT_GT(walBytes(), 0);
}

TEST_F(ChannelRecordTest, SearchMatchesHalfWidthWordsIgnoringCase) {
    ChannelCollection channels(db());
    const QDateTime now = utc(2024, 3, 10, 23, 45);
    auto put = [&](const QString& key, const QString& name, const QString& title, qint64 refer,
                   qint64 genre, const QDateTime& end) {
        QVariantMap m = fullMap(key, 4, 16625, key.size());
        m.insert("channel_name", name);
        m.insert("title", title);
        // Shifts the main genre into the high half of the byte: 3 becomes 0x30, which fromMap
        // splits into main 3 and sub 0.
        m.insert("genre", static_cast<uint>(genre << 4));
        m.insert("end_time", end);
        // toMap returns a copy, so the changed map has to be inserted again.
        QVariantMap epg = m.value("epg_base").toMap();
        epg.insert("referServiceId", static_cast<uint>(refer));
        epg.insert("dc_description", "100%天然_水");
        m.insert("epg_base", epg);
        channels.put(Channel::fromMap(m));
    };
    put("a", "MINATO BS", "ニュース", 0, 0, now.addSecs(600));
    put("bb", "ＢＳあおぞら", "ドラマ", 0, 3, now.addSecs(600));
    put("ccc", "BS shared", "ニュース", 101, 0, now.addSecs(600));  // shared from another service
    put("dddd", "BS ended", "ニュース", 0, 0, now);                 // ends now: not later than now

    auto keys = [&](const QString& query, std::optional<qint64> genre = std::nullopt) {
        QStringList out;
        // The record shared from service 101 and the one ending exactly at now are dropped
        // whatever the words, so ccc and dddd appear in none of the results below.
        for (const Channel& c : channels.search(searchWords(query), genre, now)) out.append(c.key);
        return out.join(',');
    };
    EXPECT_EQ(keys("ｂｓ"), "a,bb");       // full-width lower case finds upper-case ASCII
    EXPECT_EQ(keys("bs　ニュース"), "a");  // every word must be found
    EXPECT_EQ(keys("bs", 3), "bb");
    EXPECT_EQ(keys("100%"), "a,bb");  // the wildcard is a plain character
    EXPECT_EQ(keys("0%天"), "a,bb");
    EXPECT_EQ(keys("%"), "a,bb");
    EXPECT_EQ(keys("_"), "a,bb");
    // Each description holds 100%天然_水. As a LIKE wildcard the underscore would stand for the % in
    // 0%天 and find a and bb; taken literally it finds nothing.
    EXPECT_EQ(keys("0_天"), "");  // "_" matches only itself
    EXPECT_EQ(keys("\\"), "");
    EXPECT_EQ(keys(""), "a,bb");
}

}  // namespace

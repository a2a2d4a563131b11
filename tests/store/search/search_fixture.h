#pragma once

// The local search's fixture, shared by the store's index tests and the search screen's
// model tests: a guide whose texts make each query find some events through one field
// only, recordings on every wave, and the channels that carry the guide.

#include "../store_fixtures.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content.h"

#include <QList>
#include <QVariantMap>

#include <array>
#include <string>
#include <vector>

namespace korvane::test::search_fixture {

using namespace korvane::store;

inline const QDateTime kNow = utc(2026, 12, 21, 3, 0);

struct Programme {
    const char* title;
    const char* dc;
    std::vector<std::string> longLines;
    int genreCode = 0x35;
    bool foundShared = false;
    int referServiceId = 0;
    int startHour = 1;  // hours after kNow; negative: already over
};

// Texts chosen so that each query below finds some events through one field only.
inline const std::vector<Programme> kProgrammes = {
    {"ニュース７", "今日の出来事", {"第一行", "second line"}},
    {"ニュース　天気", "全国の天気 Weather", {"出演：山田太郎"}, 0x10},
    {"ドラマ「旅の途中」", "第3話", {"出演：山田太郎、佐藤花子"}, 0x30},
    {"珍品探訪", "", {}},
    {"料理の時間", "簡単レシピ", {"ＭＩＮＡＴＯ", "料理研究家"}, 0x50},
    {"ＭＩＮＡＴＯスペシャル", "ドキュメント", {"50% off_sale \\ path"}, 0x80},
    {"minato news", "英語ニュース", {}, 0x00},
    {"再放送 ニュース", "", {}, 0x35, true},            // shared: never a hit
    {"リレー ニュース", "", {}, 0x35, false, 1024},     // relayed: never a hit
    {"終わったニュース", "", {}, 0x35, false, 0, -30},  // over: never a hit
    {"旅番組", "ＡＢＣ full-width in the short text", {"旅の案内"}, 0x50},
    {"天気予報", "", {"ニュース 天気 7"}, 0x10},
};

// Channel c of the fixture: every third one terrestrial (network id = transport stream),
// the others BS.
struct FixtureService {
    qint64 networkId = 4;
    qint64 tsId = 0;
    qint64 serviceId = 0;
    qint64 waveType = 2;  // 1 terrestrial, 2 BS
};
inline FixtureService serviceOf(int c) {
    FixtureService s;
    s.tsId = 32736 + c / 3;
    s.serviceId = 1024 + c;
    if (c % 3 == 1) {
        s.networkId = s.tsId;
        s.waveType = 1;
    }
    return s;
}

// The start of programme `i` on channel `c`.
inline QDateTime programmeStart(size_t i, int c);

inline VideoEPGInfoEntity entityFor(const Programme& p, qint64 tsId, qint64 serviceId,
                                    qint64 eventId, const QDateTime& start, qint64 networkId = 4,
                                    qint64 waveType = 2) {
    dovur::v1::VideoEPGInfo e = guideEvent(tsId, serviceId, eventId, start, 30, p.title);
    e.mutable_stream()->set_krgenrecode(static_cast<uint32_t>(p.genreCode));
    e.mutable_stream()->set_krnetworkid(static_cast<uint32_t>(networkId));
    e.set_wavetype(static_cast<uint32_t>(waveType));
    auto* b = e.mutable_epgbase();
    b->set_dcdescription(p.dc);
    b->clear_ariblongdescription();
    for (const std::string& line : p.longLines) b->add_ariblongdescription(line);
    b->set_foundshared(p.foundShared);
    b->set_referserviceid(static_cast<uint32_t>(p.referServiceId));
    return convertToVideoEPGInfoEntity(e);
}

// A batch per channel: every programme once, each channel shifted by a few minutes.
inline void saveGuide(EpgGuideStore& writer, int channels, int firstEvent = 1) {
    for (int c = 0; c < channels; ++c) {
        const FixtureService s = serviceOf(c);
        std::vector<VideoEPGInfoEntity> batch;
        for (size_t i = 0; i < kProgrammes.size(); ++i) {
            batch.push_back(entityFor(kProgrammes[i], s.tsId, s.serviceId, firstEvent + qint64(i),
                                      programmeStart(i, c), s.networkId, s.waveType));
        }
        writer.saveEpgsIfChanged(channelIndex(s.tsId, s.serviceId), std::move(batch), kNow);
    }
}

inline QDateTime programmeStart(size_t i, int c) {
    return kNow.addSecs(qint64(kProgrammes[i].startHour) * 3600 + qint64(i) * 3600 * 2 +
                        qint64(c) * 300);
}

// The stored channel records of the first `channels` services. Each channel's present
// programme starts when the guide's programme `presentIndex(c)` does, so that guide event is
// dropped from the screen's guide hits; channel 0 carries no title word of the guide.
inline size_t presentIndex(int c) { return static_cast<size_t>(c % 3); }
inline void saveChannels(int channels) {
    std::vector<Channel> list;
    for (int c = 0; c < channels; ++c) {
        const FixtureService s = serviceOf(c);
        Channel ch;
        ch.key = QStringLiteral("live-%1").arg(c);
        ch.network_id = s.networkId;
        ch.ts_id = s.tsId;
        ch.service_id = s.serviceId;
        ch.source = s.waveType;
        ch.channel_id = QString::number(c * 10 + 1);
        ch.channel_name = QStringLiteral("テスト局%1").arg(c);
        ch.channel_nameHalfWidth = toHalfWidth(ch.channel_name);
        const Programme& p = kProgrammes[presentIndex(c)];
        ch.title = c == 0 ? QStringLiteral("深夜映画") : QString::fromUtf8(p.title);
        ch.titleHalfWidth = toHalfWidth(ch.title);
        ch.dc_descriptionHalfWidth = toHalfWidth(QString::fromUtf8(p.dc));
        ch.genreMain = (p.genreCode & 0xF0) >> 4;
        ch.start_time = programmeStart(presentIndex(c), c);
        ch.end_time = ch.start_time.addSecs(30 * 60);
        list.push_back(ch);
    }
    ChannelCollection(DatabaseService::instance().database()).putAll(list);
}

// The channel maps of the first `channels` services as the channel-list providers hold them:
// terrestrial, BS, CS (none).
inline std::array<QList<QVariantMap>, 3> channelMaps(int channels) {
    std::array<QList<QVariantMap>, 3> lists;
    for (int c = 0; c < channels; ++c) {
        const FixtureService s = serviceOf(c);
        QVariantMap m{{QStringLiteral("key"), QStringLiteral("live-%1").arg(c)},
                      {QStringLiteral("network_id"), s.networkId},
                      {QStringLiteral("ts_id"), s.tsId},
                      {QStringLiteral("service_id"), s.serviceId},
                      {QStringLiteral("source"), s.waveType},
                      {QStringLiteral("channel_id"), QString::number(c * 10 + 1)},
                      {QStringLiteral("branch_number"), 0},
                      {QStringLiteral("channel_name"), QStringLiteral("テスト局%1").arg(c)},
                      {QStringLiteral("logo_image_base64"), QStringLiteral("bG9nbw%1").arg(c)}};
        lists[static_cast<size_t>(s.waveType - 1)].push_back(m);
    }
    return lists;
}

inline void saveRecordings() {
    std::vector<Content> contents;
    const char* titles[] = {"ニュース７",      "ＭＩＮＡＴＯスペシャル",
                            "ドラマ 旅の途中", "料理の時間",
                            "50%オフ",         "minato NEWS"};
    const qint64 networks[] = {4, 6, 7, 32736, 4, 1};
    for (int i = 0; i < 30; ++i) {
        Content c;
        c.key = QString::number(i + 1);
        c.title = QString::fromUtf8(titles[i % 6]);
        c.titleHalfWidth = toHalfWidth(c.title);
        c.channel_name = i % 4 == 0 ? QStringLiteral("ＢＳあおぞら") : QStringLiteral("みなと総合");
        c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
        c.epg_base.dc_description = i % 5 == 0 ? QStringLiteral("出演 山田太郎") : QString();
        c.dc_descriptionHalfWidth = toHalfWidth(c.epg_base.dc_description);
        c.network_id = networks[i % 6];
        c.ts_id = 32736 + i % 2;
        c.service_id = 1024 + i % 4;
        c.target_duration = 1800 * (1 + i % 4);
        c.genreMain = i % 3;
        // Pairs of equal starts, so that the id order of ties counts.
        c.start_time = kNow.addSecs(-qint64(i / 2) * 86400 * 3);
        contents.push_back(c);
    }
    ContentCollection(DatabaseService::instance().database()).putAll(contents);
}

}  // namespace korvane::test::search_fixture

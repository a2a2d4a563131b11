/*
 * Builds the data that a simulated tuner serves as one SimScenario message: services, programme
 * guide, recordings, reservations and device details. Services come from a fixed table or a
 * generated line-up, the guide is filled from the services, and reservations are drawn from the
 * guide, so that order has to hold. Random choices come from generators seeded with constants, ids
 * or counts, so the same nowUtc gives the same scenario. Programme and recording dates are second
 * counts already shifted to Japan time. A scenario read from JSON can stand alone, extend the
 * default, or ask for the large guide or a number of recordings.
 */
#include "sim_scenario.h"

#include <google/protobuf/util/json_util.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>

namespace korvane::sim {

using namespace dovur::v1;

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;

// Writes the count as given, without time zone conversion. The callers here pass seconds that
// already include kJstOffsetSeconds, so a caller that passed plain nowUtc would place its item off
// by that offset.
void setTime(google::protobuf::Timestamp* t, qint64 seconds) {
    t->set_seconds(seconds);
    t->set_nanos(0);
}

// Protobuf strings hold UTF-8, which toStdString produces, so size() on such a field later counts
// bytes, not characters.
std::string s(const QString& text) { return text.toStdString(); }

// The kind of channel, which decides what it broadcasts at each hour.
enum class Style {
    publicGeneral,
    education,
    commercial,
    bsGeneral,
    movie,
    shopping,
    anime,
    sports,
    news,
    kids,
    music
};

// One row of the fixed line-up, also filled in by fillLargeService for generated services. The
// text fields are bare pointers that own nothing: the table points to string literals, and other
// users must keep the text alive until fillService has copied it. tsId and serviceId together
// identify a service in the lookups below.
struct Station {
    const char* name;
    unsigned networkId;
    unsigned tsId;
    unsigned serviceId;
    unsigned selection;  // direct-selection number
    unsigned remocon;
    unsigned serviceType;
    const char* tsName;
    Style style;
    QRgb colour;
    unsigned frequencyMHz;
    bool remoteProhibit;
    bool hasLogo;
};

// About thirty services: one Kanto-like terrestrial area, BS (network 4) and CS (networks 6
// and 7). The names are the simulator's own.
const std::vector<Station>& stations() {
    // A function-local static is built on first use and not changed afterwards, so pointers to its
    // rows, as stationOf returns them and the recording builders collect them, stay valid. A row
    // whose service type is not 1 still gets a guide, but no recordings.
    static const std::vector<Station> list = {
        // terrestrial: network id = transport stream id, per broadcaster
        {"みなと総合", 0x7FE0, 0x7FE0, 1024, 11, 1, 1, "みなと総合・東京", Style::publicGeneral,
         0xFF1E5AA8, 557, false, true},
        {"みなと総合2", 0x7FE0, 0x7FE0, 1025, 12, 1, 1, "みなと総合・東京", Style::news, 0xFF1E5AA8,
         557, false, true},
        {"みなと教育", 0x7FE1, 0x7FE1, 1032, 21, 2, 1, "みなと教育・東京", Style::education,
         0xFF2E9E4F, 551, false, true},
        {"みなと教育2", 0x7FE1, 0x7FE1, 1033, 22, 2, 1, "みなと教育・東京", Style::kids, 0xFF2E9E4F,
         551, false, true},
        {"みなと教育3", 0x7FE1, 0x7FE1, 1034, 23, 2, 1, "みなと教育・東京", Style::education,
         0xFF2E9E4F, 551, false, true},
        {"みなとデータ", 0x7FE1, 0x7FE1, 1039, 29, 2, 0xC0, "みなと教育・東京", Style::news,
         0xFF2E9E4F, 551, false, false},
        {"東都テレビ", 0x7FE2, 0x7FE2, 1040, 41, 4, 1, "東都テレビ", Style::commercial, 0xFFE0452B,
         545, false, true},
        {"関東放送", 0x7FE3, 0x7FE3, 1048, 61, 6, 1, "関東放送", Style::commercial, 0xFF3B3B98, 539,
         false, true},
        {"さくらテレビ", 0x7FE4, 0x7FE4, 1056, 81, 8, 1, "さくらテレビ", Style::commercial,
         0xFFE86A92, 533, false, true},
        {"あおぞらテレビ", 0x7FE5, 0x7FE5, 1064, 51, 5, 1, "あおぞらテレビ", Style::commercial,
         0xFF2FA4E7, 527, false, true},
        {"テレビ湾岸", 0x7FE6, 0x7FE6, 1072, 71, 7, 1, "テレビ湾岸", Style::commercial, 0xFF5D3FA0,
         521, false, true},
        {"ＴＯＫＹＯみらい", 0x7E87, 0x7E87, 23608, 91, 9, 1, "ＴＯＫＹＯみらい", Style::commercial,
         0xFF00A29A, 569, false, true},
        {"ＴＯＫＹＯみらい２", 0x7E87, 0x7E87, 23609, 92, 9, 1, "ＴＯＫＹＯみらい", Style::anime,
         0xFF00A29A, 569, false, true},
        // BS
        {"ＢＳみなと１", 4, 0x4010, 101, 101, 1, 1, "ＢＳみなと", Style::bsGeneral, 0xFF1E5AA8,
         1049, false, true},
        {"ＢＳみなとプレミアム", 4, 0x4011, 103, 103, 3, 1, "ＢＳみなと", Style::music, 0xFF1E5AA8,
         1049, false, true},
        {"ＢＳ東都", 4, 0x4030, 141, 141, 4, 1, "ＢＳ東都", Style::bsGeneral, 0xFFE0452B, 1087,
         false, true},
        {"ＢＳあおぞら", 4, 0x4031, 151, 151, 5, 1, "ＢＳあおぞら", Style::bsGeneral, 0xFF2FA4E7,
         1087, false, true},
        {"ＢＳ関東", 4, 0x4450, 161, 161, 6, 1, "ＢＳ関東", Style::bsGeneral, 0xFF3B3B98, 1126,
         false, true},
        {"ＢＳ湾岸", 4, 0x4451, 171, 171, 7, 1, "ＢＳ湾岸", Style::bsGeneral, 0xFF5D3FA0, 1126,
         false, true},
        {"ＢＳさくら", 4, 0x4470, 181, 181, 8, 1, "ＢＳさくら", Style::bsGeneral, 0xFFE86A92, 1164,
         false, true},
        {"シネマＢＳ", 4, 0x4090, 191, 191, 9, 1, "シネマＢＳ", Style::movie, 0xFF222222, 1202,
         true, true},
        {"シネマＢＳ２", 4, 0x4090, 192, 192, 9, 1, "シネマＢＳ", Style::movie, 0xFF222222, 1202,
         true, true},
        {"ＢＳエンタメ", 4, 0x4091, 211, 211, 11, 1, "ＢＳエンタメ", Style::commercial, 0xFFF2A900,
         1241, false, true},
        {"ＢＳアニメ館", 4, 0x4092, 222, 222, 12, 1, "ＢＳアニメ館", Style::anime, 0xFFFF7F00, 1241,
         false, true},
        // CS
        {"ショッピングプラス", 6, 0x6020, 55, 55, 0, 1, "ＣＳ１", Style::shopping, 0xFFD02090,
         12291, false, false},
        {"シネマ・セレクト", 6, 0x6020, 218, 218, 0, 1, "ＣＳ１", Style::movie, 0xFF444444, 12291,
         true, true},
        {"ドラマ・アーカイブ", 6, 0x6020, 219, 219, 0, 1, "ＣＳ１", Style::commercial, 0xFF8B4513,
         12291, false, true},
        {"アニメ・ワールド", 6, 0x6080, 223, 223, 0, 1, "ＣＳ２", Style::anime, 0xFFFF4500, 12331,
         false, false},
        {"スポーツ・ライブ", 6, 0x6080, 227, 227, 0, 1, "ＣＳ２", Style::sports, 0xFF228B22, 12331,
         true, true},
        {"キッズ・パーク", 7, 0x7040, 240, 240, 0, 1, "ＣＳ３", Style::kids, 0xFFFFC0CB, 12571,
         false, true},
        {"ニュース・ワン", 7, 0x7040, 250, 250, 0, 1, "ＣＳ３", Style::news, 0xFF000080, 12571,
         false, false},
        {"スカイ・ミュージック", 7, 0x7040, 800, 800, 0, 1, "ＣＳ３", Style::music, 0xFF9932CC,
         12571, false, true},
    };
    return list;
}

// Gives the number used for source, wave type and reservation input source. Network 4 gives 2,
// networks 6 and 7 give 3, and any other id counts as terrestrial and gives 1, including an
// unknown one from a scenario file.
int sourceOf(unsigned networkId) {
    if (networkId == 4) return 2;
    if (networkId == 6 || networkId == 7) return 3;
    return 1;
}

// pick and the modulo lookups need these lists to be non-empty. The length takes part in each
// choice, so adding or removing a title changes what a given seed yields.
const QStringList kDramas = {"夜明けの探偵",   "港町ラプソディ", "青い月の約束", "明日のカルテ",
                             "君と見た桜並木", "七つの鍵",       "東京バス物語", "恋する商店街",
                             "法廷のひまわり", "潮風ダイアリー"};
const QStringList kAnimes = {"星屑の旅団",     "ねこまち日和",       "機巧少女ミライ",
                             "勇者はまだ眠い", "空色ハミングバード", "ドラゴン食堂"};
const QStringList kVarieties = {"お笑い夜市", "ぶらり街歩き", "クイズ！知の殿堂", "有名人の台所",
                                "どうぶつ大集合"};
const QStringList kMovies = {"遥かなる山脈",       "最後の特急列車",  "月影の剣士",
                             "ロスト・ハーバー",   "雪国の約束",      "宇宙港の少年",
                             "真夏の方程式ノート", "霧の向こうの灯台"};
const QStringList kDocs = {"地球紀行", "職人の手", "鉄道ものがたり", "深海の不思議", "美の巡礼"};
const QStringList kMusic = {"うたの広場", "ミュージック・ステージ", "名曲アルバム",
                            "ライブ・セッション"};
const QStringList kTeams = {"東京ファルコンズ",     "大阪ブレーブス", "横浜シーガルズ",
                            "名古屋ドラゴンフライ", "福岡ホークアイ", "札幌スノーベアーズ"};
const QStringList kInfo = {"朝のワイドショー", "街角情報便", "ひるまえ生活", "午後のひととき",
                           "夕方ニュースワイド"};
const QStringList kEducation = {"わが家の料理帖", "ベランダ園芸", "英会話タイム", "数学ラボ",
                                "こどもサイエンス"};
const QStringList kNews = {"ニュース",       "おはようニュース", "正午のニュース",  "ニュース７",
                           "ニュースナイト", "首都圏ニュース",   "ワールドニュース"};
const QStringList kShopping = {"ショッピングライブ", "暮らしの逸品", "お取り寄せ名店街"};
const QStringList kPeople = {"山田太郎", "佐藤花子",   "鈴木一郎", "高橋美咲",
                             "田中健",   "伊藤さくら", "渡辺翔",   "中村あかり"};

// What one broadcast is about, before it has a date. major and minor are the two halves of the
// genre code, and minutes is the length that the caller turns into an end time. Each entry of
// longDescription holds a heading, a line break and the text under it.
struct Programme {
    int major = 0;
    int minor = 0;
    int minutes = 30;
    QString title;
    QString description;
    QStringList longDescription;
    bool caption = false;
};

// Uses exactly one draw and takes its remainder as the index: a draw of 23 on a list of 10 takes
// entry 3. An empty list would mean a division by zero.
QString pick(const QStringList& list, std::mt19937& rng) {
    return list[static_cast<int>(rng() % static_cast<unsigned>(list.size()))];
}

// Names two different people. On a tie the second moves to the next name and wraps at the end, so
// the last name drawn twice is paired with the first. No extra draw is made, so each call uses
// exactly two.
QString cast(std::mt19937& rng) {
    QString a = pick(kPeople, rng), b = pick(kPeople, rng);
    if (a == b) b = kPeople[(kPeople.indexOf(a) + 1) % kPeople.size()];
    return a + QStringLiteral("，") + b;
}

// Fills in everything but the start time. The draws come from the caller's generator in a fixed
// order, the minor genre first, so an added or removed draw alters everything generated after it.
// A genre without its own case takes the default branch and comes out as 10. day only moves the
// episode numbers.
Programme makeProgramme(int major, int minutes, int day, std::mt19937& rng) {
    Programme p;
    p.major = major;
    p.minutes = minutes;
    p.minor = static_cast<int>(rng() % 4);
    switch (major) {
        case 0:
            p.title = pick(kNews, rng);
            p.description = QStringLiteral("国内外のニュースと気象情報をお伝えします。");
            p.longDescription = {QStringLiteral("番組内容\n最新のニュース、スポーツ、気象情報。")};
            p.caption = true;
            break;
        case 1: {
            const QString a = pick(kTeams, rng);
            QString b = pick(kTeams, rng);
            if (a == b) b = kTeams[(kTeams.indexOf(a) + 1) % kTeams.size()];
            p.title = QStringLiteral("プロ野球「%1×%2」").arg(a, b);
            p.description = QStringLiteral("%1対%2の一戦を球場から生中継。").arg(a, b);
            p.longDescription = {
                QStringLiteral("番組内容\n注目のカードを実況と解説でお届けします。"),
                QStringLiteral("出演者\n【解説】") + pick(kPeople, rng)};
            break;
        }
        case 2:
            p.title = pick(kInfo, rng);
            p.description = QStringLiteral("暮らしに役立つ情報と話題のスポットを紹介。");
            p.longDescription = {QStringLiteral("番組内容\n生活情報、エンタメ、天気。"),
                                 QStringLiteral("出演者\n") + cast(rng)};
            p.caption = true;
            break;
        case 3: {
            const int series = static_cast<int>(rng() % static_cast<unsigned>(kDramas.size()));
            // Moves on once in seven days and stays within 1 to 12: with series 3, day 6 gives (0
            // + 3) % 12 + 1 = 4 and day 8 gives 5. Adding the series index keeps the dramas from
            // all being at the same episode.
            const int episode = (day / 7 + series) % 12 + 1;
            p.title = QStringLiteral("ドラマ『%1』 第%2話").arg(kDramas[series]).arg(episode);
            p.description = QStringLiteral("%1の第%2話。思いがけない出来事が主人公を待ち受ける。")
                                .arg(kDramas[series])
                                .arg(episode);
            p.longDescription = {
                QStringLiteral("番組内容\n大切な人を守るため、主人公はある決断をする。"),
                QStringLiteral("出演者\n") + cast(rng)};
            p.caption = true;
            break;
        }
        case 4:
            p.title = pick(kMusic, rng);
            p.description = QStringLiteral("人気アーティストが名曲を生演奏で届ける。");
            p.longDescription = {QStringLiteral("番組内容\nスタジオライブ。"),
                                 QStringLiteral("出演者\n") + cast(rng)};
            break;
        case 5:
            p.title = QStringLiteral("バラエティ『%1』").arg(pick(kVarieties, rng));
            p.description = QStringLiteral("笑いあり涙ありのスタジオバラエティ。");
            p.longDescription = {QStringLiteral("番組内容\n豪華ゲストが体当たりで挑戦。"),
                                 QStringLiteral("出演者\n") + cast(rng)};
            p.caption = true;
            break;
        case 6: {
            const QString movie = pick(kMovies, rng);
            p.title = QStringLiteral("映画『%1』").arg(movie);
            p.description = QStringLiteral("名作映画「%1」をノーカットで放送。").arg(movie);
            p.longDescription = {QStringLiteral("番組内容\n壮大なスケールで描く感動の物語。"),
                                 QStringLiteral("出演者\n") + cast(rng)};
            break;
        }
        case 7: {
            const int series = static_cast<int>(rng() % static_cast<unsigned>(kAnimes.size()));
            const int episode = (day / 7 + series * 3) % 24 + 1;
            p.title = QStringLiteral("アニメ『%1』 #%2").arg(kAnimes[series]).arg(episode);
            p.description = QStringLiteral("%1 第%2話。新たな仲間との出会い。")
                                .arg(kAnimes[series])
                                .arg(episode);
            p.longDescription = {QStringLiteral("番組内容\n冒険はまだ始まったばかり。"),
                                 QStringLiteral("声の出演\n") + cast(rng)};
            break;
        }
        case 8:
            p.title = pick(kDocs, rng);
            p.description =
                QStringLiteral("知られざる世界の姿を高精細映像で描くドキュメンタリー。");
            p.longDescription = {QStringLiteral("番組内容\n現地取材で迫る。"),
                                 QStringLiteral("語り\n") + pick(kPeople, rng)};
            break;
        default:
            p.title = pick(kEducation, rng);
            p.description = QStringLiteral("基礎から楽しく学べる教養番組。");
            p.longDescription = {QStringLiteral("番組内容\n今回のテーマを分かりやすく解説。"),
                                 QStringLiteral("講師\n") + pick(kPeople, rng)};
            p.major = 10;
            break;
    }
    return p;
}

// What a channel of that style airs at that hour of the (Japan) day.
Programme scheduleSlot(Style style, int hour, int day, std::mt19937& rng) {
    // Picks one of the listed pairs of genre and minutes with equal weight per entry, so an entry
    // written twice counts double: education lists {10, 30} twice among four and gets it about
    // half the time. Each call costs one draw, and branches that set k directly cost none.
    auto choose = [&rng](std::initializer_list<std::pair<int, int>> options) {
        std::vector<std::pair<int, int>> v(options);
        return v[rng() % v.size()];
    };
    // The lengths in all branches are multiples of 30 minutes. That keeps the starts on the hour
    // or half hour when generateFor chains programmes from 04:00, so a new entry should keep to
    // it.
    std::pair<int, int> k{0, 30};  // major genre, minutes
    switch (style) {
        case Style::publicGeneral:
        case Style::commercial:
        case Style::bsGeneral:
            if (hour >= 4 && hour < 5)
                k = {0, 30};
            else if (hour < 9 && hour >= 5)
                k = choose({{0, 60}, {2, 90}, {2, 60}});
            else if (hour < 11 && hour >= 9)
                k = choose({{2, 60}, {8, 60}});
            else if (hour < 13 && hour >= 11)
                k = choose({{0, 30}, {5, 60}});
            else if (hour < 16 && hour >= 13)
                k = choose({{3, 60}, {2, 60}, {6, 120}});
            else if (hour < 18 && hour >= 16)
                k = choose({{7, 30}, {2, 60}});
            else if (hour < 19 && hour >= 18)
                k = {0, 60};
            else if (hour < 23 && hour >= 19)
                k = choose({{3, 60}, {5, 60}, {4, 60}, {1, 180}, {6, 120}, {8, 60}});
            else if (hour == 23)
                k = choose({{0, 30}, {0, 60}});
            else
                k = choose({{7, 30}, {8, 60}, {6, 120}, {5, 30}});
            // The satellite daytime replaces the choice made above instead of avoiding it, so
            // these hours use two draws. Dropping the first one would change the rest of the
            // channel's guide.
            if (style == Style::bsGeneral && hour >= 9 && hour < 18)
                k = choose({{8, 60}, {6, 120}, {3, 60}});
            break;
        case Style::education:
            k = choose({{10, 30}, {10, 30}, {8, 60}, {4, 30}});
            break;
        case Style::kids:
            k = choose({{7, 30}, {10, 30}});
            break;
        case Style::movie:
            k = choose({{6, 120}, {6, 150}, {6, 90}});
            break;
        case Style::shopping:
            k = {2, 60};
            break;
        case Style::anime:
            k = choose({{7, 30}, {7, 30}, {7, 60}});
            break;
        case Style::sports:
            k = choose({{1, 180}, {1, 120}, {1, 60}});
            break;
        case Style::news:
            k = choose({{0, 60}, {0, 30}});
            break;
        case Style::music:
            k = choose({{4, 60}, {4, 120}, {8, 60}});
            break;
    }
    Programme p = makeProgramme(k.first, k.second, day, rng);
    // By now the programme has been filled in as genre 2. Only title and summary are replaced;
    // genre, length, long description and caption flag stay.
    if (style == Style::shopping) {
        p.title = pick(kShopping, rng);
        p.description = QStringLiteral("厳選アイテムを生放送でご紹介。");
    }
    return p;
}

// Turns a Station row into a service entry. The texts are copied into the message, so st need only
// live until the return. index is the position in the line-up, which the caller counts across all
// services. No events are added here: the guide functions later find the service through the
// stream ids set below.
void fillService(VideoBroadcastProp* p, const Station& st, int index) {
    p->set_title("");
    p->set_iseventname(true);
    // An MPEG-DASH entry (the app skips it) and the live entry.
    VideoBroadcastResProp* dash = p->add_res();
    // arg fills in only %1 and %2; {host} and {port} stay in the stored text as placeholders. The
    // same holds for the stream and thumbnail addresses of recordings.
    dash->set_resuri(s(QStringLiteral("http://{host}:{port}/live/%1_%2/manifest.mpd")
                           .arg(st.tsId)
                           .arg(st.serviceId)));
    dash->set_protocolinfo(s(QStringLiteral("http://{host}:{port}/live/dash%1_%2.dtcp1")
                                 .arg(st.tsId)
                                 .arg(st.serviceId)));
    VideoBroadcastResProp* live = p->add_res();
    live->set_resuri(s(QStringLiteral("http://{host}:{port}/live/%1_%2/index.m3u8")
                           .arg(st.tsId)
                           .arg(st.serviceId)));
    live->set_protocolinfo(s(
        QStringLiteral("http://{host}:{port}/live/ch%1_%2.dtcp1").arg(st.tsId).arg(st.serviceId)));
    live->set_bitrate("17000000");
    p->set_source(sourceOf(st.networkId));
    p->set_servicename(st.name);
    // Keeps the last three digits. The fixed table stays below 1000, but a scaled large guide can
    // pass it: service 1002 gets the number 2. The number is therefore no key for a service.
    p->set_directselectionnumber(st.selection % 1000);
    p->set_branchnumber(0);
    p->set_remoconnumber(st.remocon);
    p->set_channelinfoindex(static_cast<unsigned>(index));
    p->set_krfrequency(st.frequencyMHz);
    p->mutable_frontend()->set_signalstrength(78);
    p->mutable_frontend()->set_signallocked(true);
    p->mutable_frontend()->set_tuned(true);
    VideoKRStreamProp* stream = p->mutable_stream();
    stream->set_krnetworkid(st.networkId);
    stream->set_krtsid(st.tsId);
    stream->set_krtsname(st.tsName);
    stream->set_krserviceid(st.serviceId);
    stream->set_krservicetype(st.serviceType);
    p->set_krtsrmpmakerid("");
    p->set_krtscassupportstate(1);
    p->set_krremoteprohibit(st.remoteProhibit ? 1 : 0);
    // Services of one terrestrial broadcaster share the low byte of their transport stream id:
    // 0x7FE1 gives 0xE1, which is 225. Satellite services use their own service id.
    p->set_broadcasterid(sourceOf(st.networkId) == 1 ? (st.tsId & 0xFF) : st.serviceId);
    if (st.hasLogo) {
        p->set_logoimage(
            smallPng(QColor::fromRgba(st.colour), 36, 20, static_cast<int>(st.serviceId))
                .toStdString());
        p->mutable_iconprop()->set_iconaribresolution(ICON_ARIB_RESOLUTION_HD_SMALL);
    }
}

// Finds the start of the broadcast day that contains nowUtc; days run from 04:00 to 04:00. Going
// back four hours first makes the small hours count for the day before: 03:00 on day 10 becomes
// 23:00 on day 9, so the result is day 9 at 04:00. The argument is UTC but the result is in
// Japan-shifted seconds, so the two must not be mixed.
qint64 broadcastDayStart(qint64 nowUtc) {
    const qint64 jst = nowUtc + kJstOffsetSeconds;
    const qint64 shifted = jst - 4 * kHour;
    // Integer division rounds towards zero, so negative values are shifted to round down instead:
    // both -1 and -86400 give day -1.
    const qint64 day = (shifted >= 0 ? shifted / kDay : (shifted - kDay + 1) / kDay);
    return day * kDay + 4 * kHour;
}

// Each half is cut to four bits. Major 7 and minor 2 give 0x01000072. addReservations reads the
// major genre back from bits 4 to 7, so both places depend on this layout.
unsigned genreCode(int major, int minor) {
    // The top byte marks a code that carries a genre.
    return (1u << 24) | (static_cast<unsigned>(major & 0xF) << 4) |
           static_cast<unsigned>(minor & 0xF);
}

// Serves guide events and recordings alike. start and end are Japan-shifted seconds and are taken
// as given; p.minutes is not read. Title, genre and event id are left to the callers, which set
// them on the surrounding message.
void fillEpgBase(VideoEPGBaseProp* base, const Programme& p, qint64 start, qint64 end, bool pay) {
    base->set_isvaliddata(true);
    setTime(base->mutable_scheduledstarttime(), start);
    setTime(base->mutable_scheduledendtime(), end);
    base->set_endtimeunknown(false);
    base->set_dcdescription(s(p.description));
    for (const QString& line : p.longDescription) base->add_ariblongdescription(s(line));
    base->set_rating(0);
    base->add_aribvideocomponenttype(0xB3);  // 1080i, 16:9
    VideoEPGAudioComponent* audio = base->add_aribaudiocomponent();
    audio->set_type(3);  // stereo
    audio->set_qualityindicator(1);
    base->set_aribcopycontrolinfo(pay ? "copy_never" : "copy_one_generation");
    base->set_aribdataprograminfo(p.major == 0);
    base->set_aribcaptioninfo(p.caption);
    base->set_aribcaprograminfo(pay);
    base->set_aribcaprograminfoavailable(true);
}

// Returns null for a service that is not in the fixed table, such as one from a scenario file.
// generateFor then falls back to the commercial style without pay programmes.
const Station* stationOf(unsigned tsId, unsigned serviceId) {
    for (const Station& st : stations())
        if (st.tsId == tsId && st.serviceId == serviceId) return &st;
    return nullptr;
}

// Appends events without gaps, each starting where the last one ended, from the start of the
// current broadcast day. service may be an element of the scenario's own list, because only events
// are added. A second call for the same service would double its guide, which generateGuide
// prevents.
void generateFor(SimScenario& scenario, const VideoBroadcastProp& service, qint64 nowUtc) {
    const VideoKRStreamProp& id = service.stream();
    const Station* st = stationOf(id.krtsid(), id.krserviceid());
    const Style style = st ? st->style : Style::commercial;
    const bool pay = st && st->style == Style::movie;
    // Seeding with the service's own ids makes its guide independent of the other services and
    // their order. Service 1024 on stream 0x7FE0 gives 1024 * 7919 + 32736 = 8141792. The
    // arithmetic is unsigned, so larger ids wrap around.
    std::mt19937 rng(id.krserviceid() * 7919u + id.krtsid());
    const qint64 first = broadcastDayStart(nowUtc);
    // t is on Japan time, so the limit needs the offset too. The guide reaches eight days and two
    // hours past now, and the programme that crosses the limit is kept whole.
    const qint64 last = nowUtc + kJstOffsetSeconds + 8 * kDay + 2 * kHour;
    // Each service starts in a block chosen by its id: 1024 % 64 = 0 gives 0x1000, and 101 % 64 =
    // 37 gives 0x3500. Services can share a block or run into the next one, so an event id means
    // something only together with its service.
    unsigned eventId = 0x1000 + (id.krserviceid() % 64) * 0x100;
    qint64 t = first;
    const int waveType = sourceOf(id.krnetworkid());
    std::vector<VideoEPGInfo*> added;
    while (t < last) {
        // t already includes the offset, so plain division gives the hour in Japan. day below
        // counts from 04:00, not midnight, so 02:00 still belongs to the day before.
        const int hour = static_cast<int>((t / kHour) % 24);
        const int day = static_cast<int>((t - first) / kDay);
        Programme p = scheduleSlot(style, hour, day, rng);
        // Programmes start on the hour or half hour after a short one.
        qint64 end = t + p.minutes * 60;
        VideoEPGInfo* e = scenario.add_events();
        VideoKRStreamProp* stream = e->mutable_stream();
        *stream = id;
        stream->set_krgenrecode(genreCode(p.major, p.minor));
        stream->set_krpresenteventid(eventId);
        // Has to follow the same rule as the step at the end of the loop, so that it names the
        // next event: 0x1234 is followed by 0x1235, and 0xFFFF by 0x1000.
        stream->set_krfollowingeventid(eventId + 1 > 0xFFFF ? 0x1000 : eventId + 1);
        fillEpgBase(e->mutable_epgbase(), p, t, end, pay);
        e->set_wavetype(static_cast<unsigned>(waveType));
        e->set_title(s(p.title));
        e->set_eventid(eventId);
        added.push_back(e);
        eventId = eventId + 1 > 0xFFFF ? 0x1000 : eventId + 1;
        t = end;
    }
}

// Titles of recordings come in series: the n-th recording of a drama is its n-th episode.
struct SeriesCounter {
    std::map<QString, int> next;
    // operator[] creates a missing entry as 0, so the first call for a series returns 1. All kinds
    // of recordings share one counter and are kept apart only by the series name.
    int take(const QString& series) { return ++next[series]; }
};

// Appends 300 recordings with content ids 1001 to 1300 in order of date. The seed is a constant,
// so a different nowUtc moves the times but not the titles, stations or states. All choices share
// one generator, so the order of the draws is part of the result.
void addRecordings(SimScenario& sc, qint64 nowUtc) {
    std::mt19937 rng(20240501);
    SeriesCounter episodes;
    std::vector<const Station*> tv;
    for (const Station& st : stations())
        if (st.serviceType == 1) tv.push_back(&st);
    const qint64 jstNow = nowUtc + kJstOffsetSeconds;
    const int count = 300;
    // Oldest first, so that episode numbers rise with the date.
    std::vector<qint64> starts;
    for (int i = 0; i < count; ++i) {
        // Going back at least one day puts the latest possible start at 23:30 on the date before
        // the current broadcast day. That is at least four and a half hours ago, so even a
        // three-hour game has ended.
        const qint64 daysBack = 1 + static_cast<qint64>(rng() % 90);
        const int hour = std::array<int, 8>{19, 20, 21, 22, 23, 1, 13, 16}[rng() % 8];
        // Taking off four hours turns the start of the broadcast day into midnight of that date,
        // so hour can be added as a clock time. Hour 1 is then 01:00 on that same date, not in the
        // night after it.
        const qint64 dayStart = broadcastDayStart(nowUtc - daysBack * kDay) - 4 * kHour;
        starts.push_back(dayStart + hour * kHour + (rng() % 2) * 30 * 60);
    }
    std::sort(starts.begin(), starts.end());
    const std::array<const char*, 6> qualities = {"DR",          "AVC-HI-RES",    "AVC-MID-RES",
                                                  "AVC-LOW-RES", "AVC-LOW-2-RES", "AVC-LOW-4-RES"};
    for (int i = 0; i < count; ++i) {
        const Station& st = *tv[rng() % tv.size()];
        // Out of 100: 35 dramas, 25 anime, 10 films, 10 variety shows, 10 documentaries, 5 games
        // and 5 news programmes.
        const unsigned kindRoll = rng() % 100;
        Programme p;
        if (kindRoll < 35) {
            const QString series = pick(kDramas, rng);
            const int n = episodes.take(series);
            // makeProgramme draws a series of its own, but it is called for the genre, cast and
            // long description. Title and summary are then replaced, so that they name the series
            // whose counter was just advanced.
            p = makeProgramme(3, 60, 0, rng);
            p.title = QStringLiteral("ドラマ『%1』 第%2話").arg(series).arg(n);
            p.description = QStringLiteral("%1の第%2話。").arg(series).arg(n);
        } else if (kindRoll < 60) {
            const QString series = pick(kAnimes, rng);
            const int n = episodes.take(series);
            p = makeProgramme(7, 30, 0, rng);
            p.title = QStringLiteral("アニメ『%1』 #%2").arg(series).arg(n);
        } else if (kindRoll < 70) {
            p = makeProgramme(6, 120, 0, rng);
        } else if (kindRoll < 80) {
            const QString series = pick(kVarieties, rng);
            p = makeProgramme(5, 60, 0, rng);
            p.title = QStringLiteral("%1 #%2").arg(series).arg(episodes.take(series));
        } else if (kindRoll < 90) {
            const QString series = pick(kDocs, rng);
            p = makeProgramme(8, 60, 0, rng);
            p.title = QStringLiteral("%1「第%2集」").arg(series).arg(episodes.take(series));
        } else if (kindRoll < 95) {
            p = makeProgramme(1, 180, 0, rng);
        } else {
            p = makeProgramme(0, 30, 0, rng);
        }
        const qint64 start = starts[static_cast<size_t>(i)];
        const int duration = p.minutes * 60;
        const unsigned contentId = 1001 + static_cast<unsigned>(i);
        const unsigned storageRoll = rng() % 10;
        // Seven in ten get 0, two get 2 and one gets 3. Storage 3 also changes the stream address
        // and leaves no remaining copies, so these values belong together.
        const unsigned storage = storageRoll < 7 ? 0 : storageRoll < 9 ? 2 : 3;
        const bool cloud = storage == 3;

        VideoItemProp* r = sc.add_recordings();
        r->set_contentid(contentId);
        r->set_title(s(p.title));
        VideoItemResProp* res = r->add_res();
        res->set_resuri(
            s(cloud ? QStringLiteral("http://{host}:{port}/cloudrec/%1/index.m3u8").arg(contentId)
                    : QStringLiteral("http://{host}:{port}/rec/%1/index.m3u8").arg(contentId)));
        res->set_protocolinfo("http-get:*:application/x-mpegURL:*");
        // The comparisons below wrap this pointer in std::string because == on two char pointers
        // would compare addresses, not text.
        const char* quality = qualities[rng() % qualities.size()];
        res->set_bitrate(std::string(quality) == "DR" ? "17000000" : "4000000");
        res->set_desiredrecordquality(quality);
        res->set_duration(duration);
        // The bytes per second match the bitrate set above: 17,000,000 / 8 = 2,125,000 and
        // 4,000,000 / 8 = 500,000. Half an hour in DR makes 3,825,000,000 bytes, which no longer
        // fits in 32 bits, hence the cast before the product. The size fields below divide by
        // 1,048,576 and round down, here to 3647.
        const quint64 bytes = static_cast<quint64>(duration) *
                              (std::string(quality) == "DR" ? 2'125'000ull : 500'000ull);
        res->set_cleartextsize(bytes);
        r->set_source(sourceOf(st.networkId));
        r->set_servicename(st.name);
        r->set_directselectionnumber(st.selection % 1000);
        r->set_branchnumber(0);
        r->set_remoconnumber(st.remocon);
        setTime(r->mutable_date(), start);
        fillEpgBase(r->mutable_epgbase(), p, start, start + duration, st.style == Style::movie);
        VideoKRStreamProp* stream = r->mutable_stream();
        stream->set_krnetworkid(st.networkId);
        stream->set_krtsid(st.tsId);
        stream->set_krtsname(st.tsName);
        stream->set_krserviceid(st.serviceId);
        stream->set_krservicetype(st.serviceType);
        stream->set_krgenrecode(genreCode(p.major, p.minor));
        // Keeps the id between 0x2000 and 0x5FFF for any content id: 1001 gives 8192 + 1001 =
        // 9193.
        stream->set_krpresenteventid(0x2000 + (contentId % 0x4000));
        r->set_krrecordedquality(quality);
        r->set_krrecordedsize(std::to_string(bytes / 1'048'576));
        r->set_krrecordedtotalsize(std::to_string(bytes / 1'048'576));
        r->set_krprotection(rng() % 10 == 0);
        r->set_krcopycount(10);
        r->set_krremainingcopycount(cloud ? 0 : 10);
        const bool hasThumbnail = rng() % 20 != 0;
        if (hasThumbnail) {
            VideoItemKrThumbnail* th = r->add_thumbnail();
            th->set_uri(s(QStringLiteral("http://{host}:{port}/thumb/%1/").arg(contentId)));
            // One picture for each minute, so count and interval together cover the recording:
            // 3600 seconds give 60 pictures at an interval of 60.
            th->set_count(static_cast<unsigned>(duration / 60));
            th->set_interval(60);
            r->set_representthumbnail(
                smallPng(QColor::fromRgba(st.colour), 32, 18, static_cast<int>(contentId))
                    .toStdString());
        }
        const unsigned viewRoll = rng() % 10;
        const auto viewing = viewRoll < 5   ? VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED
                             : viewRoll < 7 ? VIDEO_ITEM_KR_VIEWING_STATE_PLAYING
                                            : VIDEO_ITEM_KR_VIEWING_STATE_PLAYED;
        r->set_krviewingstate(viewing);
        if (viewing == VIDEO_ITEM_KR_VIEWING_STATE_PLAYING) {
            r->set_krresumeoffset(static_cast<unsigned>(rng() % static_cast<unsigned>(duration)));
            // Counted back from nowUtc without the Japan offset, unlike the recording's date.
            r->set_krlastplayingtime(
                static_cast<unsigned>(nowUtc - static_cast<qint64>(rng() % (30 * kDay))));
        } else if (viewing == VIDEO_ITEM_KR_VIEWING_STATE_PLAYED) {
            r->set_krresumeoffset(1);
            r->set_krlastplayingtime(
                static_cast<unsigned>(nowUtc - static_cast<qint64>(rng() % (60 * kDay))));
        }
        r->set_krstoragenumber(storage);
        // Bit 0 marks a recording without thumbnails and has to agree with hasThumbnail. Bit 1
        // goes to about one in eight cloud recordings; for the others && stops early and no draw
        // is made.
        unsigned ex = hasThumbnail ? 0 : 1;
        if (cloud && rng() % 8 == 0) ex |= 2;
        r->set_krrecordedstateex(ex);
        if (rng() % 60 == 0) r->set_krrecordedstate(0x800200C9);
    }
    // The newest recording is still being recorded.
    if (sc.recordings_size() > 0) {
        // The starts were sorted, so the last entry is the newest. Moving it to 20 minutes ago
        // keeps the list in order, since all the others began hours earlier.
        VideoItemProp* latest = sc.mutable_recordings(sc.recordings_size() - 1);
        setTime(latest->mutable_date(), jstNow - 20 * 60);
        latest->set_krrecordingstate(true);
        latest->set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_PLAYING);
    }
}

// A library of `count` recordings in series, for volume tests and benchmarks: series of 1 to
// 500 episodes (the first of 500, then one of a single recording, then mixed sizes), every
// major genre and codes without a genre in turn, with protected, failed, unwatched, resumed,
// cloud and thumbnail-less recordings among them, and the two newest still being recorded
// on two services, each with its running reservation.
void addSeriesRecordings(SimScenario& sc, qint64 nowUtc, int count) {
    // Existing recordings go in any case, so a count of zero or less leaves an empty list and adds
    // no reservations.
    sc.clear_recordings();
    if (count <= 0) return;
    // With the count in the seed, each library size has its own fixed contents.
    std::mt19937 rng(4242u + static_cast<unsigned>(count));
    std::vector<const Station*> tv;
    for (const Station& st : stations())
        if (st.serviceType == 1) tv.push_back(&st);
    const QStringList names = {
        "みなと探検隊", "夜明けの探偵", "港町日記", "青い月",   "明日のカルテ",
        "七つの鍵",     "東京バス",     "商店街",   "ひまわり", "潮風",
        "星屑の旅団",   "ねこまち",     "機巧少女", "勇者",     "空色",
        "ドラゴン食堂", "お笑い夜市",   "街歩き",   "知の殿堂", "台所",
        "地球紀行",     "職人の手",     "鉄道",     "深海",     "美の巡礼"};
    // Series sizes until the count is reached.
    std::vector<int> sizes;
    // A small library keeps its variety: its series are smaller.
    const unsigned spread = static_cast<unsigned>(std::clamp(count / 10, 2, 60));
    // Each size is at least 1 and is cut to what is left, so the sizes add up to exactly count.
    // For count 100 the spread is 10: the first series has 20 episodes, the second has 1, and the
    // others have 1 to 10 until the total is reached.
    for (int left = count; left > 0;) {
        int n = sizes.empty()       ? std::clamp(count / 5, 1, 500)
                : sizes.size() == 1 ? 1
                                    : 1 + static_cast<int>(rng() % spread);
        // In libraries of 5000 or more, the tenth series and every seventeenth after it get 150 to
        // 349 episodes, so the first series is not the only long one.
        if (sizes.size() % 17 == 9 && count >= 5000) n = 150 + static_cast<int>(rng() % 200);
        n = std::min(n, left);
        sizes.push_back(n);
        left -= n;
    }
    struct Slot {
        int series;
        int episode;
    };
    std::vector<Slot> placements;
    placements.reserve(static_cast<size_t>(count));
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i)
        for (int e = 1; e <= sizes[static_cast<size_t>(i)]; ++e) placements.push_back({i, e});
    // Episodes interleave over two years, each series' episodes in rising order.
    std::shuffle(placements.begin(), placements.end(), rng);
    std::vector<int> nextEpisode(sizes.size(), 1);
    // The shuffle mixes the episode numbers too, so they are dealt again by position: series 4, 7,
    // 4 become 4 #1, 7 #1, 4 #2. Position also sets the date below, so the numbers rise with time.
    for (Slot& slot : placements) slot.episode = nextEpisode[static_cast<size_t>(slot.series)]++;
    const qint64 jstNow = nowUtc + kJstOffsetSeconds;
    const qint64 span = 2 * 365 * kDay;
    const std::array<const char*, 6> qualities = {"DR",          "AVC-HI-RES",    "AVC-MID-RES",
                                                  "AVC-LOW-RES", "AVC-LOW-2-RES", "AVC-LOW-4-RES"};
    for (int i = 0; i < count; ++i) {
        const Slot slot = placements[static_cast<size_t>(i)];
        const Station& st = *tv[static_cast<size_t>(slot.series) % tv.size()];
        // 16 major genres and "no genre" in turn, one per series.
        const int genreSlot = slot.series % 17;
        // Slot 16 gets a code whose top byte is 0, so it lacks the mark that genreCode sets. For
        // the other slots only the minor genre is random.
        const unsigned genre =
            genreSlot == 16 ? 0x35u : genreCode(genreSlot, static_cast<int>(rng() % 4));
        // The list of names repeats, so the series number is appended to keep titles distinct:
        // with 25 names, series 27 takes entry 2 and adds 27.
        const QString name = names[slot.series % names.size()] + QString::number(slot.series);
        const bool single = sizes[static_cast<size_t>(slot.series)] == 1;
        const QString title = single ? QStringLiteral("特番%1「ひと夜かぎり」").arg(slot.series)
                                     : QStringLiteral("%1 #%2").arg(name).arg(slot.episode);
        // Spreads the starts evenly over 730 days that end three hours ago. For count 100 the step
        // is 63,072,000 / 100 = 630,720 seconds, about 7.3 days. Multiplying before dividing keeps
        // the rounding error below a second, and span is 64 bits wide, so the product has room.
        const qint64 start = jstNow - 3 * kHour - span + span * i / count;
        // Genre 6 gets two hours, the other multiples of three get half an hour and the rest an
        // hour: slot 9 gives 1800 seconds and slot 7 gives 3600.
        const int duration = (genreSlot == 6 ? 120 : genreSlot % 3 == 0 ? 30 : 60) * 60;
        const unsigned contentId = 100001 + static_cast<unsigned>(i);
        // Most features from here on depend on i with different divisors, not on the generator.
        // They fall in the same places for any count and overlap in varied ways: recordings 4, 13
        // and 22 are in the cloud, 7 and 18 have no thumbnail.
        const bool cloud = i % 9 == 4;
        const char* quality = qualities[static_cast<size_t>(i) % qualities.size()];

        VideoItemProp* r = sc.add_recordings();
        r->set_contentid(contentId);
        r->set_title(s(title));
        VideoItemResProp* res = r->add_res();
        res->set_resuri(
            s(cloud ? QStringLiteral("http://{host}:{port}/cloudrec/%1/index.m3u8").arg(contentId)
                    : QStringLiteral("http://{host}:{port}/rec/%1/index.m3u8").arg(contentId)));
        res->set_protocolinfo("http-get:*:application/x-mpegURL:*");
        res->set_bitrate(std::string(quality) == "DR" ? "17000000" : "4000000");
        res->set_desiredrecordquality(quality);
        res->set_duration(duration);
        const quint64 bytes = static_cast<quint64>(duration) * 500'000ull;
        res->set_cleartextsize(bytes);
        r->set_source(sourceOf(st.networkId));
        r->set_servicename(st.name);
        r->set_directselectionnumber(st.selection % 1000);
        r->set_remoconnumber(st.remocon);
        setTime(r->mutable_date(), start);
        Programme p;
        p.major = genreSlot;
        p.minutes = duration / 60;
        p.title = title;
        p.description = QStringLiteral("%1の放送。").arg(title);
        fillEpgBase(r->mutable_epgbase(), p, start, start + duration, false);
        VideoKRStreamProp* stream = r->mutable_stream();
        stream->set_krnetworkid(st.networkId);
        stream->set_krtsid(st.tsId);
        stream->set_krtsname(st.tsName);
        stream->set_krserviceid(st.serviceId);
        stream->set_krservicetype(st.serviceType);
        stream->set_krgenrecode(genre);
        stream->set_krpresenteventid(0x2000 + (contentId % 0x4000));
        r->set_krrecordedquality(quality);
        r->set_krrecordedsize(std::to_string(bytes / 1'048'576));
        r->set_krrecordedtotalsize(std::to_string(bytes / 1'048'576));
        r->set_krprotection(i % 13 == 3);
        r->set_krcopycount(10);
        r->set_krremainingcopycount(cloud ? 0 : 10);
        const bool hasThumbnail = i % 11 != 7;
        if (hasThumbnail) {
            VideoItemKrThumbnail* th = r->add_thumbnail();
            th->set_uri(s(QStringLiteral("http://{host}:{port}/thumb/%1/").arg(contentId)));
            th->set_count(static_cast<unsigned>(duration / 60));
            th->set_interval(60);
            r->set_representthumbnail(
                smallPng(QColor::fromRgba(st.colour), 32, 18, static_cast<int>(contentId))
                    .toStdString());
        }
        const unsigned viewRoll = static_cast<unsigned>(i) % 10;
        const auto viewing = viewRoll < 4   ? VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED
                             : viewRoll < 6 ? VIDEO_ITEM_KR_VIEWING_STATE_PLAYING
                                            : VIDEO_ITEM_KR_VIEWING_STATE_PLAYED;
        r->set_krviewingstate(viewing);
        if (viewing == VIDEO_ITEM_KR_VIEWING_STATE_PLAYING) {
            r->set_krresumeoffset(static_cast<unsigned>(rng() % static_cast<unsigned>(duration)));
            // Newer recordings were played more recently, one minute apart by position here and
            // two minutes apart for the played ones.
            r->set_krlastplayingtime(static_cast<unsigned>(nowUtc - (count - i) * 60));
        } else if (viewing == VIDEO_ITEM_KR_VIEWING_STATE_PLAYED) {
            r->set_krresumeoffset(1);
            r->set_krlastplayingtime(static_cast<unsigned>(nowUtc - (count - i) * 120));
        }
        r->set_krstoragenumber(cloud ? 3 : i % 7 == 2 ? 2 : 0);
        unsigned ex = hasThumbnail ? 0 : 1;
        // Cloud recordings have i % 9 == 4, and 13 leaves the same remainder, so this picks every
        // second one of them: 13, 31, 49. With a remainder that did not fit, the bit would never
        // be set.
        if (cloud && i % 18 == 13) ex |= 2;
        r->set_krrecordedstateex(ex);
        if (i % 37 == 5) r->set_krrecordedstate(0x800200C9);
    }
    // The two newest are being recorded now, on two services, each by a running reservation.
    std::vector<unsigned> services;
    // setRecordingCount recognises the reservations made here by the ids 9001 and 9002, so these
    // numbers and its test belong together.
    unsigned id = 9001;
    // Goes back from the newest recording until two on different services are found. If all the
    // recordings are on one service, only one is marked.
    for (int i = count - 1; i >= 0 && services.size() < 2; --i) {
        VideoItemProp* r = sc.mutable_recordings(i);
        const unsigned sid = r->stream().krserviceid();
        if (!services.empty() && services.front() == sid) continue;
        services.push_back(sid);
        // Date, scheduled times and reservation have to agree on one programme of an hour, begun
        // 20 minutes ago and ending in 40 minutes, which makes the 3600 seconds set below.
        setTime(r->mutable_date(), jstNow - 20 * 60);
        setTime(r->mutable_epgbase()->mutable_scheduledstarttime(), jstNow - 20 * 60);
        setTime(r->mutable_epgbase()->mutable_scheduledendtime(), jstNow + 40 * 60);
        r->set_krrecordingstate(true);
        // The loop above may have given this recording a failure code or another viewing state, so
        // both are set again.
        r->set_krrecordedstate(0);
        r->set_krviewingstate(VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED);
        X_ScheduledRecordingItem* rs = sc.add_reservations();
        rs->set_id(id++);
        rs->set_state(DMS_X_SRS_STATE_RUNNING);
        rs->set_srsclass(DMS_X_SRS_CLASS_EPG);
        rs->set_title(r->title());
        // The length is in UTF-8 bytes: a title of four kana counts as 12.
        rs->set_titlelength(static_cast<unsigned>(r->title().size()));
        rs->set_inputsource(static_cast<DMS_X_SRS_SOURCE>(r->source()));
        rs->set_networkid(r->stream().krnetworkid());
        rs->set_tsid(r->stream().krtsid());
        rs->set_serviceid(sid);
        rs->set_eventid(r->stream().krpresenteventid());
        setTime(rs->mutable_starttime(), jstNow - 20 * 60);
        rs->set_duration(3600);
        rs->set_tracksepg(1);
        rs->set_quality(DMS_X_SRS_QUALITY_TC_MID_RES);
        rs->set_maxrecordcount(1);
        // Only the newest recording, the first one found, becomes the running one. It is a copy,
        // so a later change to the reservation does not reach it.
        if (services.size() == 1) *sc.mutable_runningrecording() = *rs;
    }
}

// Adds up to 20 open reservations taken from coming events, and then two failed ones. The guide
// must exist already: if no event qualifies, the function returns before it adds anything or sets
// stateupdateid.
void addReservations(SimScenario& sc, qint64 nowUtc) {
    const qint64 jstNow = nowUtc + kJstOffsetSeconds;
    std::mt19937 rng(777);
    std::vector<const VideoEPGInfo*> future;
    for (const VideoEPGInfo& e : sc.events()) {
        const qint64 start = e.epgbase().scheduledstarttime().seconds();
        // Accepts starts between one hour and seven days ahead. Shifting by four and masking
        // yields the major genre, and 0, the news, is left out. The collected pointers stay valid
        // because no events are added here.
        if (start > jstNow + kHour && start < jstNow + 7 * kDay &&
            (e.stream().krgenrecode() >> 4 & 0xF) != 0)
            future.push_back(&e);
    }
    if (future.empty()) return;
    unsigned id = 1;
    const std::array<DMS_X_SRS_QUALITY, 3> qualities = {
        DMS_X_SRS_QUALITY_TC_HI_RES, DMS_X_SRS_QUALITY_TC_MID_RES, DMS_X_SRS_QUALITY_TC_LOW_RES};
    std::vector<size_t> picks;
    // Draws may hit the same event twice. Sorting brings equal ones together, as std::unique
    // needs, so each event is reserved at most once and the ids follow the order of the guide. Two
    // repeated draws would leave 18 reservations.
    for (int i = 0; i < 20; ++i) picks.push_back(rng() % future.size());
    std::sort(picks.begin(), picks.end());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    for (size_t index : picks) {
        const VideoEPGInfo& e = *future[index];
        X_ScheduledRecordingItem* r = sc.add_reservations();
        r->set_id(id++);
        r->set_state(DMS_X_SRS_STATE_IDLE);
        r->set_srsclass(DMS_X_SRS_CLASS_EPG);
        r->set_title(e.title());
        r->set_titlelength(static_cast<unsigned>(e.title().size()));
        r->set_inputsource(static_cast<DMS_X_SRS_SOURCE>(e.wavetype()));
        r->set_networkid(e.stream().krnetworkid());
        r->set_tsid(e.stream().krtsid());
        r->set_serviceid(e.stream().krserviceid());
        r->set_eventid(e.eventid());
        *r->mutable_starttime() = e.epgbase().scheduledstarttime();
        r->set_duration(static_cast<int>(e.epgbase().scheduledendtime().seconds() -
                                         e.epgbase().scheduledstarttime().seconds()));
        r->set_tracksepg(1);
        const unsigned roll = rng() % 10;
        // 127 sets all seven weekday bits. About one in ten repeats daily and two in ten weekly;
        // the others leave repeat at 0, which gives them a record count of 1 below.
        if (roll == 0)
            r->set_repeat(127);
        else if (roll < 3) {
            // Weekly, on the weekday of the start (bit 1 Sunday ... 64 Saturday).
            const qint64 days = e.epgbase().scheduledstarttime().seconds() / kDay;
            // Day 0 gives 4 and so the bit 16 for Thursday; day 3, a Sunday, gives 7 % 7 = 0 and
            // the bit 1. The start is Japan-shifted, so this is the weekday in Japan, also for
            // programmes after midnight.
            const int weekday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
            r->set_repeat(1u << weekday);
        }
        r->set_quality(qualities[rng() % qualities.size()]);
        r->set_maxrecordcount(r->repeat() ? 10 : 1);
        r->set_rectunerno(0);
        r->set_usecloudstorage(rng() % 5 == 0 ? 1 : 0);
    }
    // Two reservations that ended in an error.
    for (int i = 0; i < 2; ++i) {
        X_ScheduledRecordingItem* r = sc.add_errorreservations();
        // Takes the first and the eighth candidate, wrapping when there are fewer: with five, 7 %
        // 5 = 2 takes the third. Title and channel come from that event, while the times below lie
        // two and three days back.
        const VideoEPGInfo& e = *future[(static_cast<size_t>(i) * 7) % future.size()];
        r->set_id(id++);
        r->set_state(DMS_X_SRS_STATE_DONE);
        r->set_srsclass(DMS_X_SRS_CLASS_EPG);
        r->set_title(e.title());
        r->set_titlelength(static_cast<unsigned>(e.title().size()));
        r->set_inputsource(static_cast<DMS_X_SRS_SOURCE>(e.wavetype()));
        r->set_networkid(e.stream().krnetworkid());
        r->set_tsid(e.stream().krtsid());
        r->set_serviceid(e.stream().krserviceid());
        // Differs from the id of the event whose title it borrows, because that event is still to
        // come and this entry is already over.
        r->set_eventid(e.eventid() + 1000);
        setTime(r->mutable_starttime(), jstNow - (2 + i) * kDay);
        r->set_duration(3600);
        r->set_tracksepg(1);
        r->set_quality(DMS_X_SRS_QUALITY_DR);
        r->set_failrecordcount(1);
        r->set_failrecordstate(0x800200C9);
        setTime(r->mutable_failrecorddate(), jstNow - (2 + i) * kDay);
    }
    // id is now the next unused number: 18 open and 2 failed reservations leave it at 21.
    sc.set_stateupdateid(id);
}

// Fills in what belongs to the device, not to its programmes. Model and serial have to be set
// first, since the serial is copied into the tuner info and the cloud user id is derived from
// both.
void addDevice(SimScenario& sc, qint64 nowUtc) {
    const qint64 jstNow = nowUtc + kJstOffsetSeconds;
    XKrcGetDeviceInfo* d = sc.mutable_device();
    d->set_resultcode(0);
    d->set_model("KRV-100");  // the serviced model that discovery looks for
    d->set_version("10.0.35");
    d->set_serial("VK3200A0012345");

    TunerInfoProperty* t = sc.mutable_tunerinfo();
    t->set_dctitle("Korvane Tuner");
    t->set_krdevicename("リビングのチューナー");
    t->set_krserialnumber(d->serial());
    t->mutable_fwversionproperty()->set_majorversion(10);
    t->mutable_fwversionproperty()->set_minorversion(0);
    t->mutable_fwversionproperty()->set_revision(35);
    t->mutable_fwversionproperty()->set_fwstr("r2406a");
    t->set_krattenuator(false);
    t->set_krpowersupply(true);
    // Slots: internal disk, external disk, cloud storage. Capacities in MiB.
    t->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
    t->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
    t->add_krstoragestate(CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
    const std::array<quint64, 3> totalMiB = {1907729, 3815458, 102400};
    const std::array<quint64, 3> usedMiB = {734208, 120512, 12288};
    // Position i means the same storage in each list, so the lists must stay as long as the list
    // of states above. used must not exceed total, because the difference is unsigned. For the
    // last slot 102400 - 12288 leaves 90112 MiB, and the byte lists hold the same amounts times
    // 1,048,576.
    for (size_t i = 0; i < 3; ++i) {
        t->add_krstoragetotal(std::to_string(totalMiB[i]));
        t->add_krstorageused(std::to_string(usedMiB[i]));
        t->add_krstoragefree(std::to_string(totalMiB[i] - usedMiB[i]));
        t->add_krstoragetotalbyte(std::to_string(totalMiB[i] * 1'048'576ull));
        t->add_krstorageusedbyte(std::to_string(usedMiB[i] * 1'048'576ull));
        t->add_krstoragefreebyte(std::to_string((totalMiB[i] - usedMiB[i]) * 1'048'576ull));
    }
    t->set_krstorageassumedbitrate("17000000");
    t->set_krareacode(23);

    CardInfoProp* c = sc.mutable_card();
    c->set_krenable(true);
    c->set_krcasystemid(5);
    c->set_krcardid("0012 3456 7890 1234 5678");
    c->set_krcardidmakertype('T');
    c->set_krcardidversion(3);
    CardGroupInfoProp* g = c->add_groupproperty();
    g->set_groupid(std::string("\x10\x20\x30\x40", 4));
    g->set_makertype('T');
    g->set_version(3);
    c->set_kroriginalrmpmakerid("KRV");

    NetworkInfoProp* n = sc.add_network();
    // The explicit length is needed for raw bytes: a string built from the pointer alone would end
    // at the first zero byte, which here is the very first one.
    n->set_macaddr(std::string("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    n->set_networktype(1);
    n->set_krdhcp(true);
    n->set_kripaddress(std::string("\xC0\xA8\x01\x14", 4));
    n->set_subnetmask(std::string("\xFF\xFF\xFF\x00", 4));
    n->set_gateway(std::string("\xC0\xA8\x01\x01", 4));
    n->set_dns(std::string("\xC0\xA8\x01\x01", 4));
    NetworkInfoProp* wifi = sc.add_network();
    wifi->set_macaddr(std::string(6, '\0'));
    wifi->set_networktype(2);

    auto progress = [&sc](CdsPropertyProgressType type, CdsPropertyProgressState state, int current,
                          int total) {
        ProgressInfoProp* p = sc.add_progress();
        p->set_progress(type);
        p->set_krprogressstate(state);
        p->set_krprogresscurrent(current);
        p->set_krprogresstotal(total);
    };
    progress(CDS_PROPERTY_PROGRESS_TYPE_EPG, CDS_PROPERTY_PROGRESS_STATE_COMPLETED, 100, 100);
    progress(CDS_PROPERTY_PROGRESS_TYPE_TUNER, CDS_PROPERTY_PROGRESS_STATE_COMPLETED, 100, 100);
    progress(CDS_PROPERTY_PROGRESS_TYPE_BOARD, CDS_PROPERTY_PROGRESS_STATE_COMPLETED, 1, 1);

    // The remote-tunnel account stays empty: the simulator has no tunnel server.
    sc.mutable_xmppaccount()->set_resultcode(0);
    XKrcX_GetOfdmTunerInfo* o = sc.mutable_ofdm();
    o->set_signalstrength("42");
    o->set_cn("28.5");
    o->set_ber("0.0000");
    o->set_agc("31");
    // A level per frequency that carries a service: strong terrestrial multiplexes, a little
    // weaker satellites; every other frequency receives nothing.
    std::set<unsigned> levelled;
    for (const Station& st : stations()) {
        // insert reports false for a frequency already seen, so services on the same one share a
        // single level. 557 gives 70 + 557 % 25 = 77 and 1049 gives 45 + 1049 % 20 = 54, so
        // terrestrial levels lie within 70 to 94 and the others within 45 to 64.
        if (!levelled.insert(st.frequencyMHz).second) continue;
        SimSignalLevel* level = sc.add_signallevels();
        level->set_frequencymhz(st.frequencyMHz);
        level->set_signalstrength(std::to_string(
            sourceOf(st.networkId) == 1 ? 70 + st.frequencyMHz % 25 : 45 + st.frequencyMHz % 20));
    }

    CloudAccount* cloud = sc.mutable_cloud();
    // SHA-224 yields 28 bytes, so the user id is the prefix followed by 56 hex digits. It stays
    // the same until model or serial changes.
    const QByteArray digest =
        QCryptographicHash::hash((QString::fromStdString(d->model()) + QLatin1Char('_') +
                                  QString::fromStdString(d->serial()))
                                     .toUtf8(),
                                 QCryptographicHash::Sha224);
    cloud->set_userid(s(QStringLiteral("dov_") + QString::fromLatin1(digest.toHex())));
    // The same amounts as the third storage slot: 12288 MiB is 12 GiB and 102400 MiB is 100 GiB.
    // Change them together. Without the ull suffix the shift would overflow an int.
    cloud->set_storageused(12ull << 30);
    cloud->set_storagetotal(100ull << 30);
    cloud->set_downloadused(3ull << 30);
    cloud->set_downloadtotal(50ull << 30);

    EmmMailProperty* mail = sc.add_emmmails();
    mail->set_mailid(1);
    mail->set_dctitle("お知らせ");
    setTime(mail->mutable_dcdate(), jstNow - 3 * kDay);
    mail->set_message("視聴契約の更新手続きが完了しました。引き続きお楽しみください。");
    mail->set_krcabroadcastgroupid(1);
    mail->set_krmessageid(101);
    mail->set_krreading(false);
    // mail stays valid when the list grows, because the repeated field holds its messages by
    // pointer. The copy takes over title, group and message id; only the fields set after it
    // differ.
    EmmMailProperty* mail2 = sc.add_emmmails();
    *mail2 = *mail;
    mail2->set_mailid(2);
    setTime(mail2->mutable_dcdate(), jstNow - 20 * kDay);
    mail2->set_message("番組表の表示が一部変更になりました。");
    mail2->set_krreading(true);

    ReceiverMessageProperty* msg = sc.add_receivermessages();
    msg->set_mailid(1);
    msg->set_dctitle("受信機からのお知らせ");
    setTime(msg->mutable_dcdate(), jstNow - kDay);
    msg->set_message("ソフトウェアの更新が完了しました。\r\n新しい機能をご利用いただけます。");
    msg->set_krreading(false);
    msg->set_krreceivermessagetype(CDS_PROPERTY_RECEIVER_MESSAGE_TYPE_DOWNLOAD);

    sc.mutable_automessage()->set_dctitle("");
    sc.mutable_automessage()->set_krverticalposition(
        CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_BOTTOM);
    sc.mutable_automessage()->set_krhorizontalposition(
        CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_LEFT);

    RemotePlayClient* rc = sc.add_remoteclients();
    rc->set_uuid("5b0e6c0e-8a44-4c62-9f1d-2f6a0a4b1c11");
    rc->set_devicename("リビングのタブレット");
    setTime(rc->mutable_expiredtime(), jstNow + 30 * kDay);
}

// --- the large guide ------------------------------------------------------------------------
//
// A full line-up of a busy area: 40 transport streams (10 terrestrial with three services, 18
// BS with three, 12 CS with four or five), 140 services, each with 30 programmes a broadcast
// day for eight days and a little more, with series numbering and long descriptions.

const QStringList kLargeDramaSeries = {"夜明けの探偵",   "港町ラプソディ", "青い月の約束",
                                       "明日のカルテ",   "君と見た桜並木", "七つの鍵",
                                       "東京バス物語",   "恋する商店街",   "法廷のひまわり",
                                       "潮風ダイアリー", "雪解けの駅",     "遠い日の灯火"};
const QStringList kLargeAnimeSeries = {"星屑の旅団",     "ねこまち日和",       "機巧少女ミライ",
                                       "勇者はまだ眠い", "空色ハミングバード", "ドラゴン食堂",
                                       "月面探査隊",     "魔法商店街"};
const QStringList kLargeDocSeries = {"地球紀行",     "職人の手", "鉄道ものがたり",
                                     "深海の不思議", "美の巡礼", "名城をゆく"};

struct LargeSlot {
    int major;
    int minutes;
};

// One broadcast day from 04:00: 30 programmes, 12 of 30 minutes and 18 of an hour.
const std::array<LargeSlot, 30>& largeDay() {
    // Each row adds up to four hours and the whole to 1440 minutes. generateLargeFor walks the
    // list once per broadcast day without looking at the clock, so a changed length has to be
    // balanced elsewhere or later days would drift away from 04:00.
    static const std::array<LargeSlot, 30> day = {{
        {0, 30}, {0, 30}, {2, 60}, {2, 60}, {8, 60},   // 04:00-08:00
        {0, 30}, {5, 30}, {3, 60}, {8, 60}, {6, 60},   // 08:00-12:00
        {0, 30}, {2, 30}, {3, 60}, {5, 60}, {7, 60},   // 12:00-16:00
        {7, 30}, {0, 30}, {0, 60}, {3, 60}, {5, 60},   // 16:00-20:00
        {3, 30}, {4, 30}, {3, 60}, {1, 60}, {8, 60},   // 20:00-24:00
        {0, 30}, {7, 30}, {6, 60}, {4, 60}, {10, 60},  // 24:00-28:00
    }};
    return day;
}

// Puts the body under its heading repeat times. Zero or less leaves only the heading and the line
// break.
QString longLine(const QString& head, const QString& body, int repeat) {
    QString text = head + QLatin1Char('\n');
    for (int i = 0; i < repeat; ++i) text += body;
    return text;
}

// Counterpart of makeProgramme with longer texts. dayIndex is the broadcast day and slot the
// position in largeDay. Series, episode and similar numbers follow from them and the service id,
// while names and the minor genre are drawn.
Programme largeProgramme(int major, int minutes, int dayIndex, int slot, unsigned serviceId,
                         std::mt19937& rng) {
    Programme p;
    p.major = major;
    p.minor = static_cast<int>(rng() % 4);
    p.minutes = minutes;
    p.caption = major == 0 || major == 3 || major == 5;
    // Constant for a service and slot, so the same place in the day shows the same series daily
    // while its episode rises by one. Service 1024 in slot 7 gives 1031: 1031 % 12 = 11 picks the
    // last drama, and day 0 is episode 0 + 1 + 1031 % 5 = 2.
    const int seriesSeed = static_cast<int>(serviceId) + slot;
    switch (major) {
        case 0:
            p.title = pick(kNews, rng);
            p.description = QStringLiteral("国内外のニュースと全国の気象情報をお伝えします。");
            break;
        case 1: {
            const QString a = pick(kTeams, rng);
            const QString b =
                kTeams[(kTeams.indexOf(a) + 1 + static_cast<int>(rng() % 4)) % kTeams.size()];
            p.title = QStringLiteral("プロ野球「%1×%2」 第%3戦").arg(a, b).arg(dayIndex + 1);
            p.description = QStringLiteral("%1対%2の一戦を球場から生中継。").arg(a, b);
            break;
        }
        case 2:
            // Gives two numbers a day: slots 2 and 3 get 101 and 102 on day 0, then 103 and 104 on
            // day 1.
            p.title =
                QStringLiteral("%1 #%2").arg(pick(kInfo, rng)).arg(dayIndex * 2 + slot % 2 + 101);
            p.description = QStringLiteral("暮らしに役立つ情報と話題のスポットを紹介。");
            break;
        case 3: {
            const QString series = kLargeDramaSeries[seriesSeed % kLargeDramaSeries.size()];
            const int episode = dayIndex + 1 + seriesSeed % 5;
            p.title = QStringLiteral("連続ドラマ『%1』 第%2話").arg(series).arg(episode);
            p.description =
                QStringLiteral("%1の第%2話。思いがけない再会が、主人公の決意を揺さぶる。")
                    .arg(series)
                    .arg(episode);
            break;
        }
        case 4:
            p.title = QStringLiteral("%1 vol.%2").arg(pick(kMusic, rng)).arg(dayIndex + 20);
            p.description = QStringLiteral("人気アーティストが名曲を生演奏で届ける。");
            break;
        case 5:
            p.title = QStringLiteral("バラエティ『%1』 ＳＰ第%2弾")
                          .arg(pick(kVarieties, rng))
                          .arg(dayIndex + 3);
            p.description = QStringLiteral("笑いあり涙ありのスタジオバラエティ。");
            break;
        case 6:
            p.title = QStringLiteral("映画『%1』").arg(pick(kMovies, rng));
            p.description = QStringLiteral("名作映画をノーカット・字幕スーパーで放送。");
            break;
        case 7: {
            const QString series = kLargeAnimeSeries[seriesSeed % kLargeAnimeSeries.size()];
            const int episode = dayIndex + 1 + seriesSeed % 11;
            p.title = QStringLiteral("アニメ『%1』 第%2話「新しい仲間」").arg(series).arg(episode);
            p.description = QStringLiteral("%1 第%2話。旅の途中で出会った少女の秘密とは。")
                                .arg(series)
                                .arg(episode);
            break;
        }
        case 8: {
            const QString series = kLargeDocSeries[seriesSeed % kLargeDocSeries.size()];
            p.title = QStringLiteral("%1 第%2回").arg(series).arg(dayIndex + 40 + slot % 3);
            p.description =
                QStringLiteral("知られざる世界の姿を高精細映像で描くドキュメンタリー。");
            break;
        }
        default:
            p.major = 10;
            p.title = QStringLiteral("%1 第%2回").arg(pick(kEducation, rng)).arg(dayIndex + 12);
            p.description = QStringLiteral("基礎から楽しく学べる教養番組。");
            break;
    }
    // All genres get the same five headed blocks, which gives each event a sizeable description.
    // The repeat counts of 3 and 2 lengthen two of them.
    p.longDescription = {
        longLine(QStringLiteral("番組内容"),
                 QStringLiteral(
                     "大切な人を守るため、主人公はある決断をする。街の人々の思いが交差する中、"
                     "物語は大きく動き出す。"),
                 3),
        longLine(QStringLiteral("出演者"),
                 cast(rng) + QStringLiteral("，") + cast(rng) + QStringLiteral("　ほか"), 1),
        longLine(QStringLiteral("原作・脚本"),
                 pick(kPeople, rng) + QStringLiteral("（原作）／") + pick(kPeople, rng), 1),
        longLine(QStringLiteral("音楽"),
                 QStringLiteral("主題歌「") + pick(kMusic, rng) + QStringLiteral("」"), 1),
        longLine(QStringLiteral("制作"),
                 QStringLiteral("制作・著作：") + pick(kPeople, rng) +
                     QStringLiteral("事務所。番組の内容は予告なく変更になる場合があります。"),
                 2),
    };
    return p;
}

// Appends the guide of one service without gaps, one pass over largeDay per broadcast day. The
// timetable is fixed, so all services change programme at the same moments. It does not look for
// existing events; largeGuideScenario clears them beforehand.
void generateLargeFor(SimScenario& scenario, const VideoBroadcastProp& service, qint64 nowUtc) {
    const VideoKRStreamProp& id = service.stream();
    std::mt19937 rng(id.krserviceid() * 104729u + id.krtsid());
    const qint64 first = broadcastDayStart(nowUtc);
    const qint64 last = nowUtc + kJstOffsetSeconds + 8 * kDay + 2 * kHour;
    const int waveType = sourceOf(id.krnetworkid());
    const bool pay = waveType == 3 && id.krserviceid() % 3 == 0;
    // No wrap is needed: 30 events a day over little more than nine days at most use fewer than
    // 300 ids. Each service starts from the same id, so an event is known only together with its
    // service.
    unsigned eventId = 0x2000;
    qint64 t = first;
    for (int dayIndex = 0; t < last; ++dayIndex) {
        int slot = 0;
        for (const LargeSlot& k : largeDay()) {
            // Cuts the last day short; the condition of the outer loop then ends the guide.
            if (t >= last) break;
            const Programme p =
                largeProgramme(k.major, k.minutes, dayIndex, slot++, id.krserviceid(), rng);
            const qint64 end = t + k.minutes * 60;
            VideoEPGInfo* e = scenario.add_events();
            VideoKRStreamProp* stream = e->mutable_stream();
            *stream = id;
            stream->set_krgenrecode(genreCode(p.major, p.minor));
            stream->set_krpresenteventid(eventId);
            stream->set_krfollowingeventid(eventId + 1);
            fillEpgBase(e->mutable_epgbase(), p, t, end, pay);
            e->set_wavetype(static_cast<unsigned>(waveType));
            e->set_title(s(p.title));
            e->set_eventid(eventId);
            ++eventId;
            t = end;
        }
    }
}

// Wraps the values in a temporary Station so that fillService does the rest, and derives what the
// table would list. Service 1024 gets the hue 1024 * 37 % 360 = 88, services of one stream share a
// frequency, and ids divisible by five have no logo. The style is only a filler, since fillService
// does not read it.
void fillLargeService(VideoBroadcastProp* p, const QString& name, unsigned networkId, unsigned tsId,
                      unsigned serviceId, unsigned selection, unsigned remocon,
                      const QString& tsName, int index) {
    Station st{nullptr,
               networkId,
               tsId,
               serviceId,
               selection,
               remocon,
               1,
               nullptr,
               Style::commercial,
               QColor::fromHsv(static_cast<int>((serviceId * 37) % 360), 150, 200).rgba(),
               500u + tsId % 100,
               serviceId % 17 == 0,
               serviceId % 5 != 0};
    // These arrays must outlive the fillService call, because Station holds only pointers into
    // them. Taking constData() from a temporary would leave the pointer dangling after the
    // statement.
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray tsBytes = tsName.toUtf8();
    st.name = nameBytes.constData();
    st.tsName = tsBytes.constData();
    fillService(p, st, index);
}

}  // namespace

// Starts from the default scenario and replaces its services and guide with 140 services per copy
// of the line-up. Device, recordings and reservations stay as the default made them. A scale below
// 1 counts as 1.
SimScenario largeGuideScenario(qint64 nowUtc, int scale) {
    SimScenario sc = defaultScenario(nowUtc);
    sc.set_name("large-guide");
    sc.set_largeguide(true);
    sc.set_largeguidescale(static_cast<unsigned>(std::max(1, scale)));
    sc.clear_services();
    sc.clear_events();
    int index = 0;
    const QStringList trNames = {
        "みなと総合",     "みなと教育", "東都テレビ",       "関東放送",       "さくらテレビ",
        "あおぞらテレビ", "テレビ湾岸", "ＴＯＫＹＯみらい", "かながわテレビ", "ちば放送"};
    // Runs on across all copies, so no CS service id is used twice. A copy takes 8 * 5 + 4 * 4 =
    // 56 ids: the first has 300 to 355 and the second starts at 356.
    unsigned csService = 300;
    // Each copy of the line-up on transport streams and services of its own; the first
    // keeps the names and numbers it always had.
    for (int k = 0; k < std::max(1, scale); ++k) {
        const auto named = [k](const QString& name) {
            return k == 0 ? name : QStringLiteral("%1 %2").arg(name).arg(k + 1);
        };
        for (int i = 0; i < 10; ++i) {  // terrestrial: network id = transport stream id
            // A copy reserves 0x10 stream ids and 80 service ids, eight for each of its ten
            // streams. Copy 1 with i = 2 and j = 1 gives stream 0x7F12 and service 1024 + 80 + 16
            // + 1 = 1121.
            const unsigned ts = 0x7F00 + static_cast<unsigned>(k * 0x10 + i);
            for (int j = 0; j < 3; ++j) {
                const QString name = j == 0 ? trNames[i] : trNames[i] + QString::number(j + 1);
                fillLargeService(sc.add_services(), named(name), ts, ts,
                                 1024 + static_cast<unsigned>(k * 80 + i * 8 + j),
                                 static_cast<unsigned>((i + 1) * 10 + j + 1),
                                 static_cast<unsigned>(i + 1),
                                 named(trNames[i] + QStringLiteral("・東京")), index++);
            }
        }
        for (int i = 0; i < 18; ++i) {  // BS
            // Counts the streams across copies. Each has five service ids set aside and uses
            // three: n = 19 gives stream 0x4023 and services 195 to 197.
            const int n = k * 18 + i;
            const unsigned ts = 0x4010 + static_cast<unsigned>(n);
            for (int j = 0; j < 3; ++j) {
                const unsigned sid = 100 + static_cast<unsigned>(n * 5 + j);
                fillLargeService(sc.add_services(), QStringLiteral("ＢＳチャンネル%1").arg(sid), 4,
                                 ts, sid, sid, static_cast<unsigned>(i % 12 + 1),
                                 named(QStringLiteral("ＢＳ%1").arg(i + 1)), index++);
            }
        }
        for (int i = 0; i < 12; ++i) {  // CS: networks 6 and 7
            const unsigned network = i < 6 ? 6 : 7;
            // i counts on over both networks, so network 7 begins at 0x7060 in the first copy.
            // Twelve steps of 0x10 per copy keep the streams of different copies apart.
            const unsigned ts =
                (network == 6 ? 0x6000 : 0x7000) + static_cast<unsigned>((k * 12 + i) * 0x10);
            const int count = i < 8 ? 5 : 4;
            for (int j = 0; j < count; ++j, ++csService) {
                fillLargeService(sc.add_services(),
                                 QStringLiteral("ＣＳチャンネル%1").arg(csService), network, ts,
                                 csService, csService, 0,
                                 named(QStringLiteral("ＣＳ%1").arg(i + 1)), index++);
            }
        }
    }
    // Only the event list grows in this loop, so iterating over the services stays valid.
    for (const VideoBroadcastProp& service : sc.services()) generateLargeFor(sc, service, nowUtc);
    return sc;
}

// Replaces the recordings with count generated ones and can be called again with another count:
// the running recording and the reservations of an earlier call are removed first, so nothing
// piles up. Reservations with other ids stay.
void setRecordingCount(SimScenario& scenario, qint64 nowUtc, int count) {
    // The default's running recording and its reservations of recordings go with them.
    scenario.clear_runningrecording();
    auto* reservations = scenario.mutable_reservations();
    // Goes backwards, so that a deletion does not shift the entries still to be checked.
    for (int i = reservations->size() - 1; i >= 0; --i)
        if (reservations->Get(i).id() == 9001 || reservations->Get(i).id() == 9002)
            reservations->DeleteSubrange(i, 1);
    scenario.set_recordingcount(static_cast<std::uint32_t>(std::max(0, count)));
    addSeriesRecordings(scenario, nowUtc, count);
}

// Returns a small PNG: a plain colour with a lighter band across it and a darker stripe down it.
// The seed moves both, so pictures of one colour can still differ. It should not be negative, and
// seed * 13 has to fit in an int; the callers pass service and content ids.
QByteArray smallPng(QColor colour, int width, int height, int seed) {
    // Plain pixel work: no painter, so that no GUI application object is needed.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const QRgb band = colour.lighter(140).rgb();
    const QRgb stripe = colour.darker(150).rgb();
    // In a logo of 36 by 20 the band is 6 rows high. Seed 1025 puts its top at 7175 % 14 = 7 and
    // the left edge of the stripe at 13325 % 32 = 13. max keeps the divisor above zero for tiny
    // pictures.
    const int bandTop = (seed * 7) % std::max(1, height - height / 3);
    const int bandHeight = std::max(1, height / 3);
    const int stripeLeft = (seed * 13) % std::max(1, width - 4);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Tested first, so the stripe lies on top where it crosses the band.
            if (x >= stripeLeft && x < stripeLeft + 3)
                line[x] = stripe;
            else if (y >= bandTop && y < bandTop + bandHeight)
                line[x] = band;
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Gives a guide to services without any event and leaves the others alone, even those with a
// single event. Calling it again therefore doubles nothing, and a scenario that brings events for
// some services has the rest filled in.
void generateGuide(SimScenario& scenario, qint64 nowUtc) {
    std::set<std::pair<unsigned, unsigned>> covered;
    for (const VideoEPGInfo& e : scenario.events())
        covered.insert({e.stream().krtsid(), e.stream().krserviceid()});
    const auto services = scenario.services();
    for (const VideoBroadcastProp& service : services) {
        const auto key = std::make_pair(service.stream().krtsid(), service.stream().krserviceid());
        if (covered.count(key)) continue;
        generateFor(scenario, service, nowUtc);
        // A service listed twice still gets only one guide.
        covered.insert(key);
    }
}

// The steps depend on each other: generateGuide needs the services, and addReservations needs the
// events. The generateguide flag stays set in the result, so a file that extends the default with
// its own services gets a guide for them unless it sets the flag itself.
SimScenario defaultScenario(qint64 nowUtc) {
    SimScenario sc;
    sc.set_name("default");
    int index = 0;
    for (const Station& st : stations()) fillService(sc.add_services(), st, index++);
    sc.set_generateguide(true);
    generateGuide(sc, nowUtc);
    addDevice(sc, nowUtc);
    addRecordings(sc, nowUtc);
    addReservations(sc, nowUtc);
    sc.set_httpport(8000);
    return sc;
}

// Parses the message, then expands what it asks for in a fixed order: default, large guide,
// missing guide, recording count. out must not be null and is written only on success, so a failed
// call leaves it untouched. error may be null.
bool scenarioFromJson(const QByteArray& json, qint64 nowUtc, SimScenario* out, QString* error) {
    SimScenario parsed;
    google::protobuf::util::JsonParseOptions options;
    // Makes a misspelt field name an error instead of silently ignoring it.
    options.ignore_unknown_fields = false;
    const auto status =
        google::protobuf::util::JsonStringToMessage(json.toStdString(), &parsed, options);
    if (!status.ok()) {
        if (error) *error = QString::fromStdString(std::string(status.message()));
        return false;
    }
    // The JSON is read a second time below because the parsed message cannot tell an empty list in
    // the file from one that was left out.
    if (parsed.extenddefault()) {
        // Every section the file names replaces the default's, also when it is empty.
        const QJsonObject top = QJsonDocument::fromJson(json).object();
        SimScenario base = defaultScenario(nowUtc);
        const google::protobuf::Descriptor* d = base.GetDescriptor();
        const google::protobuf::Reflection* r = base.GetReflection();
        bool servicesSet = false, eventsSet = false;
        for (int i = 0; i < d->field_count(); ++i) {
            const auto* f = d->field(i);
            // The parser accepts a field under its JSON name or its proto name, so both have to be
            // looked up.
            if (!top.contains(QString::fromStdString(f->json_name())) &&
                !top.contains(QString::fromStdString(f->name())))
                continue;
            servicesSet = servicesSet || f->name() == "services";
            eventsSet = eventsSet || f->name() == "events";
            // MergeFrom appends to repeated fields, so without clearing, the file's services would
            // land behind the default's. An empty list adds nothing in the merge, so there the
            // clearing alone has the effect.
            r->ClearField(&base, f);
        }
        // New services bring their own guide (or a generated one), not the default's.
        if (servicesSet && !eventsSet) base.clear_events();
        base.MergeFrom(parsed);
        parsed = std::move(base);
    }
    // Takes only services and events from the large scenario and drops those that the file or the
    // default gave. All other sections stay.
    if (parsed.largeguide()) {
        SimScenario large = largeGuideScenario(nowUtc, static_cast<int>(parsed.largeguidescale()));
        parsed.mutable_services()->Swap(large.mutable_services());
        parsed.mutable_events()->Swap(large.mutable_events());
    }
    // Runs after the large guide, whose services all have events already, so it adds nothing to
    // them.
    if (parsed.generateguide()) generateGuide(parsed, nowUtc);
    // Comes last, so the generated library replaces recordings from the default or the file. A
    // count of 0 keeps those.
    if (parsed.recordingcount() > 0) setRecordingCount(parsed, nowUtc, parsed.recordingcount());
    *out = std::move(parsed);
    return true;
}

// If the file cannot be opened, error names the path and the reason. After that the result is that
// of scenarioFromJson, and a parse error does not mention the path.
bool loadScenarioFile(const QString& path, qint64 nowUtc, SimScenario* out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return scenarioFromJson(f.readAll(), nowUtc, out, error);
}

QByteArray scenarioToJson(const SimScenario& scenario) {
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = true;
    // Writes the field names as the proto declares them. scenarioFromJson takes these as well as
    // the JSON names, so the output can be read back.
    options.preserve_proto_field_names = true;
    std::string json;
    (void)google::protobuf::util::MessageToJsonString(scenario, &json, options);
    return QByteArray::fromStdString(json);
}

// Puts containerUrl in place of {objects} in the addresses of all recordings. The addresses built
// above contain only {host} and {port}, so this matters for recordings that bring the placeholder,
// for instance from a scenario file. The URL goes in as it is, with no slash added or removed.
void placeInObjectStore(SimScenario& scenario, const QString& containerUrl) {
    const std::string base = containerUrl.toStdString();
    const std::string key = "{objects}";
    for (auto& item : *scenario.mutable_recordings()) {
        for (auto& res : *item.mutable_res()) {
            std::string uri = res.resuri();
            // The search continues behind the inserted text, so several placeholders in one
            // address are replaced, and a URL that itself contained the placeholder would not make
            // the loop endless.
            for (size_t at = uri.find(key); at != std::string::npos;
                 at = uri.find(key, at + base.size()))
                uri.replace(at, key.size(), base);
            res.set_resuri(uri);
        }
    }
}

}  // namespace korvane::sim

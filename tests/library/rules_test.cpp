// The library's rules as tables: the filter chips a list gives, the view menu's rows with the
// error count, the date texts, the recording card's texts, marks and menus, the series
// card's span, marks and menu, and the thumbnail's choice of picture.

#include "library/content_card.h"
#include "library/content_card_thumbnail.h"
#include "library/content_list_format.h"
#include "library/content_list_menu_button.h"
#include "library/content_list_rows.h"
#include "library/content_list_selection.h"
#include "library/content_list_view.h"
#include "library/filter_controls.h"
#include "library/group_card.h"
#include "library/group_item_metadata.h"
#include "library/group_item_thumbnail.h"
#include "store/recordings/content_format.h"
#include "store/store_providers.h"

#include "core/resource_converter.h"
#include "dovur/v1/dovur.pb.h"

#include <QBuffer>
#include <QImage>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::library;
using namespace dovur::v1;
using store::ContentFilter;
using O = ui::PopupMenuOption;

namespace {

// A Japan wall-clock time as the instant the content maps carry.
QDateTime jst(int y, int mo, int d, int h = 0, int mi = 0) {
    // Built as UTC and moved back nine hours, so the machine's time zone plays no part: 21:00 on 3
    // May becomes 12:00 UTC, and midnight on 3 May becomes 15:00 UTC on 2 May. Japan has no
    // daylight saving time, so the fixed offset is enough.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).addSecs(-9 * 3600);
}

// The defaults describe a watched, playable half-hour recording on local storage, so a case names
// only what differs. Designated initializers must follow the declaration order, which matters when
// adding a field.
struct Rec {
    qint64 key = 1;
    std::optional<std::uint32_t> genre = 0x01000035;  // none: no origin
    bool unwatched = false;
    bool cloud = false;
    bool isProtected = false;
    bool recording = false;
    // Travels inside the origin message, whereas failRecordState below is an entry of the map
    // itself; the card's rules look at both.
    std::uint32_t recordedState = 0;
    qint64 failRecordState = 0;
    // In seconds; zero makes the recording unplayable.
    qint64 duration = 1800;
    QDateTime start = jst(2024, 5, 3, 21, 0);
};

// Fills both layers the rules read: plain map entries and the "origin" message. The cloud flag
// shows in both, as the URI's path and as the storage number, so a recording without an origin can
// still be recognised as a cloud one.
QVariantMap content(const Rec& r) {
    QVariantMap m{{"key", r.key},
                  {"title", QStringLiteral("番組%1").arg(r.key)},
                  {"start_time", r.start},
                  {"end_time", r.start.addSecs(r.duration)},
                  {"target_duration", r.duration},
                  {"channel_name", QStringLiteral("みなと総合")},
                  {"target_uri", r.cloud ? QStringLiteral("http://h/cloudrec/1/index.m3u8")
                                         : QStringLiteral("http://h/rec/1/index.m3u8")}};
    // Zero leaves the entry out altogether, so the default record has no such key.
    if (r.failRecordState) m.insert("failRecordState", r.failRecordState);
    // Without a genre there is no origin, and unwatched, isProtected, recording and recordedState
    // are then silently dropped. A case that needs one of them must keep a genre.
    if (r.genre) {
        VideoItemProp o;
        o.set_contentid(static_cast<std::uint32_t>(r.key));
        o.mutable_stream()->set_krgenrecode(*r.genre);
        o.set_krviewingstate(r.unwatched ? VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED
                                         : VIDEO_ITEM_KR_VIEWING_STATE_PLAYED);
        o.set_krprotection(r.isProtected);
        o.set_krrecordingstate(r.recording);
        o.set_krrecordedstate(r.recordedState);
        o.set_krstoragenumber(r.cloud ? 3 : 0);
        m.insert("origin", QVariant::fromValue(o));
        m.insert("genre", qint64(*r.genre));
    }
    return m;
}

// Comparing label texts makes a failed expectation print readable chip names instead of enum
// numbers.
QStringList labels(const QList<ContentFilter>& filters) {
    QStringList out;
    for (ContentFilter f : filters) out << chipLabel(f);
    return out;
}

}  // namespace

// The chip bar follows the list as the list changes: a recording changed, some deleted, a
// new list; each time the chips are those the list gives.
TEST(LibraryChips, TheBarFollowsChangesAndDeletes) {
    constexpr std::uint32_t news = 0x01000001, drama = 0x01000035, anime = 0x01000070;
    QList<QVariantMap> list;
    for (const Rec& r :
         {Rec{.key = 1, .genre = news, .unwatched = true},
          Rec{.key = 2, .genre = anime, .isProtected = true},
          Rec{.key = 3, .genre = drama, .cloud = true}, Rec{.key = 4, .genre = anime}})
        list << content(r);
    ProviderScope scope;
    auto& contents = scope.read(contentListProvider);
    // The list is set before the bar exists, so the first step checks the bar as constructed and
    // the later ones check its reaction to changes.
    contents.set(list);
    FilterControls bar(scope);
    auto shown = [&] {
        QList<ContentFilter> out;
        // Walks the filters in enum order, so the comparison below also needs
        // updateContentFilters() to return that order. A filter added after welfare would be
        // missed until this bound moves.
        for (int f = 0; f <= int(ContentFilter::welfare); ++f)
            if (bar.chip(ContentFilter(f))) out << ContentFilter(f);
        return out;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other: keys 1 to 4, then 3 rewritten, then 1 to 3, then only 3, then
    // only 9, then none. Reordering them changes what they prove. Deleting key 4 must keep the
    // anime chip, because key 2 still needs it; deleting key 2 must remove it.
    const std::vector<Step> steps{
        {"as loaded", [] {}},
        {"the drama watched and moved off the cloud",
         [&] { contents.updateEntry(content(Rec{.key = 3, .genre = drama})); }},
        {"one of two anime deleted", [&] { contents.removeItems({4}); }},
        {"the last anime and the news deleted",
         [&] {
             contents.removeItems({1, 2});
         }},
        {"a new list",
         [&] { contents.set({content(Rec{.key = 9, .genre = news, .cloud = true})}); }},
        {"everything deleted", [&] { contents.removeItems({9}); }},
    };
    for (const Step& step : steps) {
        step.change();
        // The expectation comes from the rule itself, so this proves only that the bar keeps up.
        // Whether the rule is right is settled by the literal tables in the next test.
        EXPECT_EQ(labels(shown()), labels(updateContentFilters(contents.value()))) << step.name;
    }
    // An emptied list takes away even the chip for everything.
    EXPECT_TRUE(shown().isEmpty());
}

// Any non-empty list gives "すべて", even when nothing else applies. One recording can raise several
// chips, and two recordings of one genre raise a single one, as the two anime in the last case
// show.
TEST(LibraryChips, WhatTheRecordingsGiveCauseFor) {
    constexpr std::uint32_t news = 0x01000001, drama = 0x01000035, anime = 0x01000070;
    struct Case {
        const char* name;
        QList<Rec> recs;
        QStringList chips;
    };
    // The genre number is the upper half of the code's lowest byte: 0x01000035 gives 3, the drama,
    // and 0x010000C0 gives 12, which has no chip.
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"unwatched terrestrial news in the cloud",
         {Rec{.key = 1, .genre = news, .unwatched = true, .cloud = true}},
         {"すべて", "未視聴", "クラウド", "ニュース"}},
        // A code without the genre bit and the genres 12 to 15 give no chip, nor does a
        // recording without an origin.
        {"no genre",
         {Rec{.key = 1, .genre = 0x00000001}, Rec{.key = 2, .genre = 0x010000C0}},
         {"すべて"}},
        {"no origin",
         {Rec{.key = 1, .genre = std::nullopt, .cloud = true}},
         {"すべて", "クラウド"}},
        {"in the filters' order",
         {Rec{.key = 1, .genre = news}, Rec{.key = 2, .genre = anime, .isProtected = true},
          Rec{.key = 3, .genre = drama}, Rec{.key = 4, .genre = anime}},
         {"すべて", "保護", "アニメ", "ドラマ", "ニュース"}},
    };
    for (const Case& c : cases) {
        QList<QVariantMap> list;
        for (const Rec& r : c.recs) list << content(r);
        EXPECT_EQ(labels(updateContentFilters(list)), c.chips) << c.name;
    }
}

TEST(LibraryMenu, RowsAndTheErrorCount) {
    // The count is exact up to 99; from 100 on the label stays "(99+)".
    for (auto [n, text] : std::vector<std::pair<int, QString>>{
             {0, "(0)"}, {1, "(1)"}, {99, "(99)"}, {100, "(99+)"}, {5000, "(99+)"}})
        EXPECT_EQ(errorCountLabel(n), text) << n;
    // Flattens a row to label, sub-label and a tick when checked, with "-" for a spacer. One list
    // comparison then covers the texts, their order, the gaps and the checked choices.
    auto names = [](const QList<ContentListMenuRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << (r.kind == ContentListMenuRow::Kind::spacer
                        ? QStringLiteral("-")
                        : r.label + r.subLabel + (r.checked ? QStringLiteral("✓") : QString()));
        return out;
    };
    // An untouched condition means series view and newest first, as the two ticks below show.
    store::ContentFilterCondition c;
    // No errors: no error row.
    EXPECT_EQ(names(contentListMenuRows(c, 0, true, false)),
              (QStringList{"表示の切り替え", "シリーズで表示✓", "タイトルで表示", "-", "並べ替え",
                           "新しい順✓", "古い順", "Goodが多い順", "-", "選択する"}));
    // The true turns the error filter on, which comes back as switchValue on the last row.
    c = c.copyWith({}, true, store::ContentSortMode::mostGood, store::ContentViewMode::title);
    const auto rows = contentListMenuRows(c, 100, true, false);
    // Index 0 is the view header, so the two view choices start at 1. A spacer and the sort header
    // follow them, which puts the three sort choices at 5 to 7.
    EXPECT_EQ(names(rows).mid(1, 2), (QStringList{"シリーズで表示", "タイトルで表示✓"}));
    EXPECT_EQ(names(rows).mid(5, 3), (QStringList{"新しい順", "古い順", "Goodが多い順✓"}));
    EXPECT_EQ(rows.last().label, "録画エラーを表示 ");
    EXPECT_EQ(rows.last().subLabel, "(99+)");
    // With errors present the error row closes the menu in place of the selection row, so it
    // carries the rounded bottom.
    EXPECT_TRUE(rows.last().hasSwitch && rows.last().switchValue && rows.last().bottom);
    // The focus goes to the first choice under the header, although the ticked choice here is the
    // one after it.
    EXPECT_TRUE(rows[1].autofocus);
    // The group page: the sort header first, rounded on top; TV: no selection row.
    const auto group = contentListMenuRows(c, 99, false, true);
    EXPECT_EQ(group.first().label, "並べ替え");
    EXPECT_TRUE(group.first().top);
    // With the view section gone, index 1 is the first sort choice; it takes the focus even though
    // the ticked one is at 3.
    EXPECT_TRUE(group[1].autofocus);
    EXPECT_EQ(names(group), (QStringList{"並べ替え", "新しい順", "古い順", "Goodが多い順✓", "-",
                                         "録画エラーを表示 (99)"}));
}

TEST(LibraryDates, RangesAndShortDates) {
    // The formatter is given wall-clock values, so the instants are converted first.
    const QDateTime fri = KorvaneConverter::toJapanWallClock(jst(2024, 5, 3, 21, 0));
    const QDateTime sun = KorvaneConverter::toJapanWallClock(jst(2024, 5, 5, 9, 5));
    struct Case {
        QDateTime start;
        std::optional<QDateTime> end;
        bool playable, isShort;
        QString text;
    };
    // The length is end minus start, with unpadded minutes: 114 minutes give 1H54M and 120 give
    // 2H0M. An unplayable recording loses the length, a missing end loses the range as well, and
    // the short form drops the weekday and time.
    const std::vector<Case> cases{
        {fri, fri.addSecs(114 * 60), true, false, "2024/05/03(金) 21:00 - 22:54 (1H54M)"},
        {fri, fri.addSecs(114 * 60), false, false, "2024/05/03(金) 21:00 - 22:54"},
        {fri, fri.addSecs(45 * 60), true, false, "2024/05/03(金) 21:00 - 21:45 (0H45M)"},
        {fri, fri.addSecs(120 * 60), true, false, "2024/05/03(金) 21:00 - 23:00 (2H0M)"},
        {sun, sun.addSecs(30 * 60), true, false, "2024/05/05(日) 09:05 - 09:35 (0H30M)"},
        {sun, std::nullopt, true, true, "2024/05/05"},
        {fri, std::nullopt, true, false, "2024/05/03(金) 21:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_formatDateRange(c.start, c.end, c.playable, c.isShort), c.text);
}

TEST(LibraryRecordingCard, TextsMarksAndFallbacks) {
    // A code carrying its genre names it; one without the genre bit names none.
    const auto news = contentCardLook(content(Rec{.genre = 0x01000001}));
    EXPECT_EQ(news.genreText, "ニュース／報道");
    EXPECT_EQ(news.channelLine, "みなと総合 ニュース／報道");
    EXPECT_EQ(news.dateRange, "2024/05/03(金) 21:00 - 21:30 (0H30M)");
    // An origin with an unusable code reads "未定義", whereas a map without an origin gives an empty
    // text further down.
    EXPECT_EQ(contentCardLook(content(Rec{.genre = 0x00000001})).genreText, "未定義");
    EXPECT_EQ(contentCardLook(content(Rec{.genre = 0x01000070})).genreText, "アニメ／特撮");

    struct Case {
        const char* name;
        Rec rec;
        ContentStatusMark status;
        bool error;
    };
    // One mark is shown at a time: recording wins over unwatched, and so does unplayable. The
    // error flag is independent of it, so the failed case has both an unplayable mark and an
    // error, and failRecordState alone raises the error without any mark.
    const std::vector<Case> cases{
        {"plain", Rec{}, ContentStatusMark::none, false},
        {"unwatched", Rec{.unwatched = true}, ContentStatusMark::unwatched, false},
        {"recording, unwatched", Rec{.unwatched = true, .recording = true},
         ContentStatusMark::recording, false},
        {"unplayable", Rec{.unwatched = true, .duration = 0}, ContentStatusMark::unplayable, false},
        {"failed", Rec{.recordedState = 3, .duration = 0}, ContentStatusMark::unplayable, true},
        {"failRecordState", Rec{.failRecordState = 5}, ContentStatusMark::none, true},
    };
    for (const Case& c : cases) {
        const auto l = contentCardLook(content(c.rec));
        EXPECT_EQ(l.status, c.status) << c.name;
        EXPECT_EQ(l.hasError, c.error) << c.name;
    }

    // Maps without an origin, a title, a start, a key: the fallbacks.
    const QVariantMap bare{{"target_duration", 60}};
    const auto b = contentCardLook(bare);
    EXPECT_FALSE(b.key);
    EXPECT_TRUE(b.title.isEmpty());
    EXPECT_TRUE(b.dateRange.isEmpty());
    EXPECT_TRUE(b.genreText.isEmpty());
    EXPECT_FALSE(b.isProtected || b.hasError || b.isRecording);
    EXPECT_TRUE(b.playable);
    EXPECT_EQ(b.resumeRatio, 0.0);
    // Values of the wrong type read as missing.
    const QVariantMap wrong{{"key", "seven"},         {"title", 12},
                            {"start_time", "today"},  {"failRecordState", "x"},
                            {"resume_position", "a"}, {"target_duration", "long"}};
    const auto w = contentCardLook(wrong);
    EXPECT_FALSE(w.key);
    EXPECT_TRUE(w.title.isEmpty() && w.dateRange.isEmpty());
    EXPECT_FALSE(w.playable);
    // The resume bar: held to the length, empty without one.
    QVariantMap resumed = content(Rec{});
    // Of 1800 seconds, position 5000 would give about 2.8 and is held to 1.0; position 900 gives
    // 0.5.
    resumed.insert("resume_position", 5000);
    EXPECT_EQ(contentCardLook(resumed).resumeRatio, 1.0);
    resumed.insert("resume_position", 900);
    EXPECT_EQ(contentCardLook(resumed).resumeRatio, 0.5);
}

TEST(LibraryRecordingCard, MenuRows) {
    const ui::LikeBadgeState unknown;
    const ui::LikeBadgeState liked{true, true, 3};
    // With the first flag false the like does not count yet, so the desktop menu below still
    // offers like, not unlike.
    const ui::LikeBadgeState likedUnfetched{false, true, 3};
    struct Case {
        const char* name;
        Rec rec;
        ui::LikeBadgeState likes;
        QList<O> desktop, tv;
    };
    // Stopping appears only while recording, the two play rows only when the length is not zero,
    // and protecting turns into unprotecting for a protected recording. Where the like state has
    // not been fetched, TV opens with showContent in the place where the desktop has like.
    const std::vector<Case> cases{
        {"recording and playable",
         Rec{.recording = true},
         unknown,
         {O::like, O::stopRecording, O::playFromStart, O::highlightPlay, O::showProgramDetails,
          O::protectContents, O::deleteContents},
         {O::showContent, O::stopRecording, O::playFromStart, O::highlightPlay,
          O::showProgramDetails, O::protectContents, O::deleteContents}},
        {"failed and unplayable, protected",
         Rec{.isProtected = true, .recordedState = 3, .duration = 0},
         liked,
         {O::unlike, O::showProgramDetailsWithError, O::unprotectContents, O::deleteContents},
         {O::unlike, O::showProgramDetailsWithError, O::unprotectContents, O::deleteContents}},
        // Only "failRecordState": the error row on the desktop, the plain one on TV.
        {"failRecordState only",
         Rec{.failRecordState = 4},
         likedUnfetched,
         {O::like, O::playFromStart, O::highlightPlay, O::showProgramDetailsWithError,
          O::protectContents, O::deleteContents},
         {O::showContent, O::playFromStart, O::highlightPlay, O::showProgramDetails,
          O::protectContents, O::deleteContents}},
    };
    for (const Case& c : cases) {
        const auto l = contentCardLook(content(c.rec));
        EXPECT_EQ(contentCardMenuOptions(l, c.likes, false), c.desktop) << c.name;
        EXPECT_EQ(contentCardMenuOptions(l, c.likes, true), c.tv) << c.name;
    }
    // showContent takes the focus although unlike stands before it.
    EXPECT_EQ(contentCardInitialFocus({O::unlike, O::showContent, O::deleteContents}),
              O::showContent);
    // Both options share one label, so the text cannot tell them apart; the menu tables above
    // compare the options themselves.
    EXPECT_EQ(ui::optionLabel(O::like), "Good!!");
    EXPECT_EQ(ui::optionLabel(O::unlike), "Good!!");
}

TEST(LibrarySeriesCard, SpanMarksAndMenu) {
    // The order is neither by date nor by key, and the first entry is neither the earliest nor the
    // smallest. Code that simply took the first or last item would fail below.
    QList<QVariantMap> items = {
        content(Rec{.key = 9, .start = jst(2024, 6, 1, 20)}),
        content(Rec{.key = 3, .unwatched = true, .start = jst(2024, 1, 7, 20)}),
        content(Rec{.key = 5, .isProtected = true, .start = jst(2024, 3, 2, 20)}),
    };
    const QList<QVariantMap> given = items;
    const auto l = groupCardLook("番組", "番組 #9", items);
    // The first and last start dates, whatever the order given; the list keeps its order.
    EXPECT_EQ(l.dateSpan, "2024/01/07 - 2024/06/01");
    ASSERT_EQ(items.size(), given.size());
    // Comparing shared data catches both kinds of change: sorting the list in place would put
    // another map at this index, and writing to a map would detach it from its copy.
    for (int i = 0; i < items.size(); ++i) EXPECT_TRUE(items[i].isSharedWith(given[i]));
    EXPECT_EQ(l.countText, "3 件");
    // One unwatched recording among three is enough to make the series new.
    EXPECT_TRUE(l.isNew);
    EXPECT_FALSE(l.isRecording || l.hasError);
    // Partly protected: the series offers to unprotect.
    EXPECT_TRUE(l.isProtected);
    EXPECT_EQ(groupCardMenuOptions(l, false),
              (QList<GroupCardMenuOption>{GroupCardMenuOption::unProtectSeries,
                                          GroupCardMenuOption::deleteSeries}));
    EXPECT_EQ(optionLabel(groupCardMenuOptions(l, false).first()), "シリーズの保護を解除");
    // TV puts opening the series ahead of the protect and delete rows.
    EXPECT_EQ(groupCardMenuOptions(l, true).first(), GroupCardMenuOption::openSeries);
    EXPECT_EQ(l.storageIcon, "assets/icons/icon_storage_1.svg");

    // With a single recording the first and last dates coincide, so the span shrinks to one date.
    const auto one = groupCardLook("番組", "番組", {items[1]});
    EXPECT_EQ(one.dateSpan, "2024/01/07");
    EXPECT_EQ(groupCardMenuOptions(one, false).first(), GroupCardMenuOption::protectSeries);
    // A recording in progress shows as recording, a failed one as failed; mixed storage has
    // no common icon.
    items << content(Rec{.key = 11, .cloud = true, .recording = true, .failRecordState = 2});
    const auto mixed = groupCardLook("番組", "番組", items);
    // Unlike the single status mark of a recording's card, these two flags can be set together;
    // here one item causes both.
    EXPECT_TRUE(mixed.isRecording && mixed.hasError);
    EXPECT_TRUE(mixed.storageIcon.isEmpty());
    // The series' smallest content key, without reordering.
    EXPECT_EQ(_groupKey(items), 3);
    EXPECT_EQ(_groupKey({QVariantMap{{"key", "x"}}}), std::nullopt);
}

TEST(LibraryThumbnail, PicturesAndDecodingOnce) {
    // A real PNG is made in memory and encoded to base64, the form setParams() takes, so the test
    // needs no picture file.
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString text = QString::fromLatin1(png.toBase64());

    ContentCardThumbnail t;
    // The counter is static and shared by all thumbnails, so only the difference from this
    // starting value says anything.
    const int before = ContentCardThumbnail::decodeCount();
    t.setParams(text, true);
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::decoded);
    EXPECT_EQ(ContentCardThumbnail::decodeCount(), before + 1);
    // The same text again, even after the playable flag went and came back: no decoding.
    t.setParams(text, true);
    t.setParams(text, false);
    // The playable flag outranks the picture: the text is still valid, but it is not shown.
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::noRecording);
    t.setParams(text, true);
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::decoded);
    // The decoded picture outlives the switch to the unplayable state, so coming back costs
    // nothing.
    EXPECT_EQ(ContentCardThumbnail::decodeCount(), before + 1);
    t.setParams(QString(), true);
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::defaultImage);
    // Text that is not base64, or not a picture: the grey gradient.
    t.setParams(QStringLiteral("not*base64!"), true);
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::undecodable);
    t.setParams(QString::fromLatin1(QByteArray("plain words").toBase64()), true);
    EXPECT_EQ(t.kind(), ContentCardThumbnail::Kind::undecodable);
    // Three decodings in all: the PNG and the two bad texts, since a failed attempt counts too.
    // The empty text and the unplayable state added none.
    EXPECT_EQ(ContentCardThumbnail::decodeCount(), before + 3);
    // 54 is 96 at 16:9; with the flag set the height at this width is 3 more.
    EXPECT_EQ(ContentCardThumbnail::height(96, true), 57.0);
    EXPECT_EQ(ContentCardThumbnail::height(96, false), 54.0);
}

// ---- selection --------------------------------------------------------------------------

TEST(LibrarySelection, SizesAreWrittenInTheirUnit) {
    struct Case {
        double mib;
        const char* text;
    };
    // The unit is chosen before rounding. 1023.9 is still below 1024 and so reads 1024MB, and
    // 1023999 MiB is just under 1000 GB and so reads 1000.0GB. One MiB more reaches TB, which is
    // written without "約".
    const Case cases[] = {{0, "約0MB"},         {1023.9, "約1024MB"},
                          {1536, "約1.5GB"},    {1024000, "1.0TB"},
                          {2145.77, "約2.1GB"}, {1000 * 1024 - 1, "約1000.0GB"}};
    for (const Case& c : cases) EXPECT_EQ(_formatSizeFromMiB(c.mib), c.text) << c.mib;
    // One hour at 5 Mbit/s, as the estimate gives it.
    EXPECT_NEAR(store::estimateSizeMiBExact(DMS_X_SRS_QUALITY_TC_MID_RES, 3600), 2145.77, 0.01);
}

TEST(LibrarySelection, AllSelectedMeansEveryShownItemAndCountsOnlyThose) {
    const QList<QVariantMap> shown{content({.key = 1}), content({.key = 2}), content({.key = 3})};
    const auto scope = SelectionScope::ofContents(shown);
    auto ids = [](std::initializer_list<qint64> keys) {
        store::SelectedContentIds out;
        // toggled() returns a new set and leaves the old one alone, so the result has to be
        // assigned back.
        for (qint64 k : keys) out = out.toggled(store::SelectionId::ofContent(k));
        return out;
    };
    // Three hidden ids selected: nothing shown is, so the box stays clear and counts 0.
    const auto hidden = selectionFigures(scope, ids({7, 8, 9}));
    EXPECT_FALSE(hidden.allSelected);
    EXPECT_EQ(hidden.countText, "0件");
    EXPECT_TRUE(hidden.contents.isEmpty());
    // With nothing shown selected, the action offered is to protect.
    EXPECT_TRUE(hidden.protectMode);
    // Key 9 is selected but not shown, so it adds neither to the count nor to the contents.
    const auto two = selectionFigures(scope, ids({1, 3, 9}));
    EXPECT_FALSE(two.allSelected);
    EXPECT_EQ(two.countText, "2件");
    EXPECT_EQ(two.contents.size(), 2);
    EXPECT_TRUE(selectionFigures(scope, ids({1, 2, 3})).allSelected);
    // An empty view is never all selected.
    EXPECT_FALSE(_isAllSelected(SelectionScope::ofContents({}), {}));
    // Series: every recording of a selected series, by key.
    store::SeriesGroups groups{{"a", {content({.key = 5}), content({.key = 4})}},
                               {"b", {content({.key = 6})}}};
    store::SelectedContentIds series;
    // Selecting one series brings in both its recordings, yet the text counts series. The group
    // lists key 5 before 4, and the result must be sorted.
    series = series.toggled(store::SelectionId::ofSeries("a"));
    const auto f = selectionFigures(SelectionScope::ofSeries(groups), series);
    EXPECT_EQ(f.countText, "シリーズ1件");
    ASSERT_EQ(f.contents.size(), 2);
    EXPECT_EQ(f.contents[0].value("key"), 4);
    // Compared through the estimate and the formatter rather than a literal, so this checks that
    // the figures use exactly the resolved recordings.
    EXPECT_EQ(f.sizeText, _formatSizeFromMiB(estimateSelectedContentsSize(f.contents)));
}

TEST(LibrarySelection, ProtectModeReadsTheOriginAndTheEntry) {
    // Here the origin says unprotected and the map's own entry says protected; the entry alone is
    // enough.
    QVariantMap byEntry = content({.key = 2});
    byEntry.insert("isProtected", true);
    struct Case {
        QList<QVariantMap> contents;
        bool anyUnprotected;
    };
    // A single unprotected recording decides for the whole selection. A recording with neither an
    // origin nor an entry counts as unprotected.
    const Case cases[] = {
        {{content({.key = 1, .isProtected = true})}, false},
        {{byEntry}, false},
        {{content({.key = 1, .isProtected = true}), content({.key = 3})}, true},
        {{content({.key = 4, .genre = std::nullopt})}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anyUnprotectedSelectedContents(c.contents), c.anyUnprotected);
}

// ---- the group page's rows --------------------------------------------------------------

TEST(LibraryGroupItem, TextsAndMarks) {
    Rec running{.key = 1, .unwatched = true, .recording = true};
    const auto look = GroupItemThumbnail::look(content(running), {});
    EXPECT_TRUE(look.isRecording);
    EXPECT_FALSE(look.isNew);  // never while recording
    // No viewer data is passed in, and a running recording still shows "0"; a finished one leaves
    // the count blank.
    EXPECT_EQ(look.viewerCount, "0");
    const auto fresh = GroupItemThumbnail::look(content({.key = 2, .unwatched = true}), {});
    EXPECT_TRUE(fresh.isNew);
    EXPECT_TRUE(fresh.viewerCount.isEmpty());
    QVariantMap beyond = content({.key = 3});
    // Far beyond the 1800 seconds, so the bar is held at full, as on the recording card.
    beyond.insert("resume_position", 99999);
    EXPECT_EQ(GroupItemThumbnail::look(beyond, {}).resumeRatio, 1.0);
    // A genre without bits from 24 up reads "未定義"; no origin: "-" for both.
    EXPECT_TRUE(
        groupItemTexts(content({.key = 4, .genre = 0x35})).genreChannel.startsWith("未定義"));
    EXPECT_EQ(groupItemTexts(content({.key = 5, .genre = std::nullopt})).genreChannel,
              QStringLiteral("-\u3000-"));
}

// Rows that leave the list are removed from the model as rows: the rows left keep their
// places in the view, and nothing is reset. Anything else still resets.
TEST(LibraryRowsModel, LeavingRowsAreRemovedWithoutAReset) {
    auto rec = [](qint64 key) {
        return QVariantMap{{"key", key}, {"title", QString::number(key)}};
    };
    auto keys = [](const ContentListModel& m) {
        QStringList out;
        // Dereferences the key directly, so rows used here must have one.
        for (int i = 0; i < m.rowCount(); ++i) out << QString::number(*m.rowAt(i).contentKey());
        return out.join(' ');
    };
    struct Case {
        const char* name;
        QList<qint64> next;
        QString expected;
        int removals;
        int resets;
    };
    // Removals count unbroken runs, not rows: going from 1-6 to 2 and 5 drops 1, then 3 and 4,
    // then 6, which makes three, while dropping all six is one run. A changed order or a new key
    // resets the model even when other rows merely left.
    const std::vector<Case> cases{
        {"one in the middle", {1, 2, 4, 5, 6}, "1 2 4 5 6", 1, 0},
        {"a run and the ends", {2, 5}, "2 5", 3, 0},
        {"all of them", {}, "", 1, 0},
        {"another order", {2, 1, 3}, "2 1 3", 0, 1},
        {"one left, one new", {1, 2, 3, 4, 9}, "1 2 3 4 9", 0, 1},
    };
    for (const Case& c : cases) {
        ContentListModel model;
        QList<QVariantMap> rows;
        for (qint64 k : {1, 2, 3, 4, 5, 6}) rows << rec(k);
        model.setContents(rows);
        // The first fill may itself count as a reset, so resets are measured from here. Removals
        // are compared outright, which also requires that the fill added none.
        const int resets = model.resets();
        int removedSignals = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removedSignals; });
        QList<QVariantMap> next;
        // Keys 1 to 6 sit at index key minus one, so surviving rows reuse the very same maps. Key
        // 9 is out of range and falls back to a new record.
        for (qint64 k : c.next) next << rows.value(k - 1, rec(k));
        model.setContents(next);
        EXPECT_EQ(keys(model), c.expected) << c.name;
        EXPECT_EQ(model.removals(), c.removals) << c.name;
        // Ties the model's own counter to the signals a view receives, so the counter cannot claim
        // a removal the view was not told about.
        EXPECT_EQ(removedSignals, c.removals) << c.name;
        EXPECT_EQ(model.resets() - resets, c.resets) << c.name;
    }
}

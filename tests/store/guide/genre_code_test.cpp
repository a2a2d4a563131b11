// The one reading of a tuner genre code: its major genre only when a bit from 24 up says the
// programme has a genre, the names and the library's chips it gives, and the raw nibbles
// the stored rows and the usage events keep.

#include "store/guide/genre_code.h"
#include "dovur/v1/dovur.pb.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;

namespace {

QVariantMap recordingOfGenre(qint64 code) {
    dovur::v1::VideoItemProp origin;
    origin.mutable_stream()->set_krgenrecode(static_cast<std::uint32_t>(code));
    return QVariantMap{{"key", 1}, {"origin", QVariant::fromValue(origin)}};
}

}  // namespace

TEST(GenreCode, Table) {
    struct Case {
        qint64 code;
        int major;
        QString name;       // the library's, the detail page's and the reservation card's
        QString tunerName;  // the player's explanation
        qint64 storedMain, storedSub;
        std::optional<ContentFilter> chip;  // the genre chip the recording passes
    };
    const Case cases[] = {
        {0x01000001, 0, "ニュース／報道", "ニュース／報道", 0, 1, ContentFilter::news},
        {0x01000064, 6, "映画", "映画", 6, 4, ContentFilter::movie},
        {0x01000035, 3, "ドラマ", "ドラマ", 3, 5, ContentFilter::drama},
        {0xFF0000B2, 11, "福祉", "福祉", 11, 2, ContentFilter::welfare},
        {0x80000070, 7, "アニメ／特撮", "アニメ／特撮", 7, 0, ContentFilter::anime},
        // No genre bit: no genre, whatever the content byte says; the stored nibbles keep it.
        {0x0C, 15, "未定義", "不明", 0, 12, std::nullopt},
        {0x35, 15, "未定義", "不明", 3, 5, std::nullopt},
        {0x00FFFF35, 15, "未定義", "不明", 3, 5, std::nullopt},
        // None: an absent code reads as 0.
        {0, 15, "未定義", "不明", 0, 0, std::nullopt},
        // The undefined majors 12 to 14, and 15 carried by the code itself.
        {0x010000C0, 12, "未定義", "未定義", 12, 0, std::nullopt},
        {0x010000F1, 15, "未定義", "不明", 15, 1, std::nullopt},
        // Only 32 bits count: a bit beyond them is no genre bit.
        {0x100000035, 15, "未定義", "不明", 3, 5, std::nullopt},
        {-1, 15, "未定義", "不明", 15, 15, std::nullopt},
    };
    const ContentFilter genreChips[] = {
        ContentFilter::anime,   ContentFilter::variety, ContentFilter::drama,
        ContentFilter::sports,  ContentFilter::movie,   ContentFilter::music,
        ContentFilter::news,    ContentFilter::info,    ContentFilter::documentary,
        ContentFilter::theater, ContentFilter::hobby,   ContentFilter::welfare};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.code, 16).toStdString());
        EXPECT_EQ(majorGenre(c.code), c.major);
        EXPECT_EQ(genreNameOfCode(c.code), c.name);
        EXPECT_EQ(tunerGenreNameOfCode(c.code), c.tunerName);
        EXPECT_EQ(genreNibbles(c.code).main, c.storedMain);
        EXPECT_EQ(genreNibbles(c.code).sub, c.storedSub);
        const QVariantMap rec = recordingOfGenre(c.code);
        for (const ContentFilter chip : genreChips)
            EXPECT_EQ(content_list_helper::passesFilter(rec, chip), c.chip == chip)
                << toString(chip).toStdString();
    }
    // Ranking data carries the major genre itself.
    EXPECT_EQ(majorGenreName(7), "アニメ／特撮");
    EXPECT_EQ(majorGenreName(15), "未定義");
    EXPECT_FALSE(majorGenreName(16));
    EXPECT_FALSE(majorGenreName(-1));
}

#pragma once

// The trend words of the search screen's "HOT WORD" list: which rows it shows and how a
// row's second line reads.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace korvane::search {

struct HotWord {
    QString query;
    std::optional<QDateTime> beginTime;  // none: the row leaves the age out
    std::optional<qint64> rankVolume;    // none: the row leaves the volume out
    friend bool operator==(const HotWord&, const HotWord&) = default;
};

// The rows of the trend state: its "items" when they are a list of maps (anything else gives
// none), in trend order; with a keyword only the rows whose query holds it, both sides
// folded to half-width and then to lower case ("ＡＢＣ" keeps "abcマート").
[[nodiscard]] std::vector<HotWord> hotWordsOf(const QVariantMap& state, const QString& keyword);

// "20分前": minutes cut down to tens below an hour, whole hours above; "0分前" in the future.
[[nodiscard]] QString agoRoundedLabel(const QDateTime& time, const QDateTime& now);
// 9999, "1万", "12万", "2億"; with fraction digits "12.3万" (trailing zeros dropped).
[[nodiscard]] QString formatJapaneseUnit(qint64 n, int fractionDigits = 0);
// The row's second line: "20分前 検索数 5万+件", each part only when the row has it.
[[nodiscard]] QString hotWordDetail(const HotWord& word, const QDateTime& now);

}  // namespace korvane::search

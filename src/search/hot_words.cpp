/*
 * Turns the loosely typed trend state into typed rows and builds the Japanese text of a row's
 * second line. hotWordsOf checks the type of each value it takes, so a missing or mistyped time or
 * volume leaves that field empty without losing the row. hotWordDetail then joins the age from
 * agoRoundedLabel and the volume from formatJapaneseUnit. No state is kept between calls, and the
 * current time comes from the caller.
 */
#include "search/hot_words.h"

#include "store/db/text_util.h"

#include <QVariantList>

#include <array>
#include <cstdlib>

namespace korvane::search {

namespace {

QString folded(const QString& text) { return store::toHalfWidth(text).toLower(); }

}  // namespace

std::vector<HotWord> hotWordsOf(const QVariantMap& state, const QString& keyword) {
    const QVariant items = state.value(QStringLiteral("items"));
    if (items.typeId() != QMetaType::QVariantList) return {};
    const QVariantList list = items.toList();
    std::vector<HotWord> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    // All entries are checked before a row is built: a single one that is not a map empties the
    // whole result instead of being skipped.
    for (const QVariant& v : list) {
        if (v.typeId() != QMetaType::QVariantMap) return {};
    }
    const QString needle = folded(keyword);
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        const QVariant query = m.value(QStringLiteral("query"));
        const bool isText = query.typeId() == QMetaType::QString;
        // An empty keyword keeps every row, even one whose query is not text; with a keyword such
        // a row is dropped.
        if (!keyword.isEmpty() && (!isText || !folded(query.toString()).contains(needle))) continue;
        HotWord w;
        w.query = isText ? query.toString() : QString();
        const QVariant begin = m.value(QStringLiteral("beginTime"));
        if (begin.typeId() == QMetaType::QDateTime && begin.toDateTime().isValid())
            w.beginTime = begin.toDateTime();
        const QVariant volume = m.value(QStringLiteral("rankVolume"));
        bool ok = false;
        const qint64 n = volume.toLongLong(&ok);
        // toLongLong would also convert a text such as "500", so text is refused by its type and
        // the row has no volume.
        if (volume.isValid() && volume.typeId() != QMetaType::QString && ok) w.rankVolume = n;
        out.push_back(std::move(w));
    }
    return out;
}

QString agoRoundedLabel(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = time.msecsTo(now);
    if (ms < 0) return QStringLiteral("0分前");
    const qint64 minutes = ms / 60000;
    // Integer division cuts down: 47 minutes give 4 * 10 = 40, and 7 minutes give 0.
    if (minutes < 60) return QString::number(minutes / 10 * 10) + QStringLiteral("分前");
    return QString::number(minutes / 60) + QStringLiteral("時間前");
}

QString formatJapaneseUnit(qint64 n, int fractionDigits) {
    if (n == 0) return QStringLiteral("0");
    static const std::array<QString, 5> units = {QString(), QStringLiteral("万"),
                                                 QStringLiteral("億"), QStringLiteral("兆"),
                                                 QStringLiteral("京")};
    // The magnitude as unsigned, so the most negative value has one too.
    const quint64 v = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString sign = n < 0 ? QStringLiteral("-") : QString();
    int i = 0;
    quint64 divisor = 1;
    // 123456 takes one pass: divisor becomes 10000, whole 12 and the unit 万. Stopping at i == 4
    // keeps the index inside units and divisor at 10^16, which fits 64 bits.
    for (quint64 rest = v; i < 4 && rest >= 10000; rest /= 10000) {
        divisor *= 10000;
        ++i;
    }
    const quint64 whole = v / divisor;
    if (i > 0 && fractionDigits > 0) {
        quint64 scale = 1;
        for (int d = 0; d < fractionDigits; ++d) scale *= 10;
        // (remainder * scale) / divisor without overflow for the digits the list uses.
        const quint64 rest = v % divisor;
        // 123456 with one digit: 3456 * 10 / 10000 = 3.456, cut to 3 for "12.3万".
        const long double exact = static_cast<long double>(rest) * static_cast<long double>(scale) /
                                  static_cast<long double>(divisor);
        // The padding restores leading zeros: 10500 with two digits yields 5, which has to read
        // "05" for "1.05万".
        QString fraction =
            QString::number(static_cast<quint64>(exact)).rightJustified(fractionDigits, u'0');
        while (fraction.endsWith(u'0')) fraction.chop(1);
        if (!fraction.isEmpty())
            return sign + QString::number(whole) + u'.' + fraction + units[std::size_t(i)];
    }
    return sign + QString::number(whole) + units[std::size_t(i)];
}

QString hotWordDetail(const HotWord& word, const QDateTime& now) {
    QString out;
    if (word.beginTime) out += agoRoundedLabel(*word.beginTime, now);
    if (word.rankVolume) {
        if (!out.isEmpty()) out += u' ';
        out += QStringLiteral("検索数 ") + formatJapaneseUnit(*word.rankVolume) +
               QStringLiteral("+件");
    }
    return out;
}

}  // namespace korvane::search

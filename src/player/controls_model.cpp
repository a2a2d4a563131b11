/*
 * Holds the rules behind the controls as free functions: label texts, sheet and column sizes,
 * arrow-key movement, the live header's arithmetic and the viewer-count lookup. They keep no state
 * and touch no widget or clock; callers pass in the time, the window and the layout, so equal
 * input gives equal results. Units differ between functions, with milliseconds for live positions
 * and seconds for recordings and jump lengths. The outside flag must be the same across related
 * calls, since it sets both the live window and the jump that has to fit in it.
 */
#include "player/controls_model.h"

#include "core/app_preferences.h"
#include "core/providers.h"
#include "dovur/v1/dovur.pb.h"

#include <QtMath>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace korvane {

QString bottomSettingName(BottomSetting s) {
    switch (s) {
        case BottomSetting::like:
            return QStringLiteral("like");
        case BottomSetting::rec:
            return QStringLiteral("rec");
        case BottomSetting::setting:
            return QStringLiteral("setting");
        case BottomSetting::chapter:
            return QStringLiteral("chapter");
        case BottomSetting::info:
            return QStringLiteral("info");
    }
    // Reached just by a value outside the enum, which gives a null string.
    return {};
}

// Pads to at least two digits: 5 gives "05", while 123 stays "123".
static QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Splits the absolute value and puts the sign back at the end, since dividing a negative number
// would put a minus into each part. 3725 gives "1:02:05", -65 gives "-1:05" and 5 gives "0:05".
QString formatHms(qint64 seconds) {
    const qint64 a = std::llabs(seconds);
    const qint64 h = a / 3600, m = (a % 3600) / 60, s = a % 60;
    const QString body = h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s))
                               : QStringLiteral("%1:%2").arg(m).arg(two(s));
    return seconds < 0 ? QStringLiteral("-") + body : body;
}

// Unlike formatHms, this takes milliseconds, cuts off the fraction and shows negative input as
// zero. Minutes are padded once there is a full one: 9999 gives "0:09", 65000 gives "01:05" and
// 3725000 gives "1:02:05". From ten hours on, the hours fill two digits by themselves.
QString formatDuration(qint64 ms) {
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 h = total / 3600, m = (total % 3600) / 60, s = total % 60;
    if (h >= 10) return QStringLiteral("%1:%2:%3").arg(two(h), two(m), two(s));
    if (h >= 1) return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s));
    if (total >= 60) return QStringLiteral("%1:%2").arg(two(m), two(s));
    return QStringLiteral("0:%1").arg(two(s));
}

QString playbackSpeedString(double speed) {
    QString t = QString::number(speed, 'g', 6);
    if (t.endsWith(QLatin1String(".0"))) t.chop(2);
    return t;
}

QString qualityName(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("プレミアム");
        case 2:
            return QStringLiteral("ライト");
        case 3:
            return QStringLiteral("エコ");
        // Covers 1, the index the bar starts with, and any index out of range.
        default:
            return QStringLiteral("スタンダード");
    }
}

QString qualityEntryLabel(bool outside) {
    return outside ? QStringLiteral("画質（宅外）") : QStringLiteral("画質       ");
}

QString audioTrackName(int index) {
    return index == 1 ? QStringLiteral("第２音声") : QStringLiteral("第１音声");
}

QString speedEntryLabel(double speed) {
    return QStringLiteral("再生速度　　　：") + playbackSpeedString(speed) + QStringLiteral("x");
}

QString highlightEntryLabel(bool on) {
    return on ? QStringLiteral("ハイライト再生：オン") : QStringLiteral("ハイライト再生：オフ");
}

QString qualityPreferenceKey(bool outside) {
    return outside ? prefkeys::defaultOutsideLiveQuality : prefkeys::defaultRecordQuality;
}

// The column count depends on the width alone, so three columns may not fit where they begin. Off
// TV, three need 3 * 200 + 2 * 24 = 648, so widths from 600 up to 648 scroll; two need 424, so 500
// does not.
SettingsColumns settingsColumnsFor(double width, bool tv, double sizeRatio) {
    SettingsColumns c;
    c.columnWidth = tv ? 360 * sizeRatio : 200;
    c.gap = tv ? 24 * sizeRatio : 24;
    c.columns = width >= 600 ? 3 : 2;
    const double needed = c.columns * c.columnWidth + (c.columns - 1) * c.gap;
    c.scrolls = needed > width;
    return c;
}

// Limits a sheet to a share of the height h and reports whether its content was cut. With h = 300
// and four quality rows, the content is 4 * 57 + 41.4 = 269.4 and the cap 240, so the result is
// 240 and true.
static SheetHeight capped(double h, double content, double factor) {
    const double cap = factor * h;
    return {std::min(cap, content), cap < content};
}

SheetHeight qualitySheetHeight(double h, int rows) { return capped(h, rows * 57 + 41.4, 0.8); }
SheetHeight audioSheetHeight(double h) { return capped(h, 155.4, 0.8); }
SheetHeight subtitleSheetHeight(double h) { return capped(h, 212.4, 0.8); }
SheetHeight speedSheetHeight(double h) { return capped(h, 44 + 4 * 56, 0.85); }
SheetHeight highlightSheetHeight(double h) { return capped(h, 44 + 2 * 56, 0.85); }

std::optional<ArrowKey> arrowKeyOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left:
            return ArrowKey::left;
        case Qt::Key_Right:
            return ArrowKey::right;
        case Qt::Key_Up:
            return ArrowKey::up;
        case Qt::Key_Down:
            return ArrowKey::down;
        default:
            return std::nullopt;
    }
}

// Finds the node an arrow key moves to by comparing centres. Empty rectangles keep their index but
// can be neither start nor target; nullopt means there is nowhere to go.
std::optional<int> nearestSettingNode(const QList<QRectF>& rects, int from, ArrowKey key) {
    if (from < 0 || from >= rects.size() || rects[from].isEmpty()) return std::nullopt;
    const QPointF c0 = rects[from].center();
    std::optional<int> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rects.size(); ++i) {
        if (i == from || rects[i].isEmpty()) continue;
        const QPointF c = rects[i].center();
        const double dx = c.x() - c0.x(), dy = c.y() - c0.y();
        bool inDirection = false;
        double score = 0;
        switch (key) {
            case ArrowKey::right:
                // The margin of 1 keeps nodes in the same column or row, whose centres differ by
                // rounding, from counting as lying in that direction.
                inDirection = dx > 1;
                break;
            case ArrowKey::left:
                inDirection = dx < -1;
                break;
            case ArrowKey::down:
                inDirection = dy > 1;
                break;
            case ArrowKey::up:
                inDirection = dy < -1;
                break;
        }
        if (!inDirection) continue;
        // Distance across the direction counts double, so a node in line beats a nearer one off to
        // the side. Going right from (100, 100), a node at (160, 100) scores 60 and one at (120,
        // 140) scores 20 + 80 = 100, so the first wins.
        if (key == ArrowKey::left || key == ArrowKey::right)
            score = std::abs(dx) + 2 * std::abs(dy);
        else
            score = std::abs(dy) + 2 * std::abs(dx);
        // On a tie the lower index stays.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// The one-dimensional form of the search above, for rows in a column. With centres 20, 77 and 134,
// down from row 1 skips row 0 at -57 and picks row 2 at 57; down from row 2 gives nullopt, so the
// focus does not wrap.
std::optional<int> nearestSheetRow(const QList<double>& centres, int from, ArrowKey key) {
    if (from < 0 || from >= centres.size()) return std::nullopt;
    if (key != ArrowKey::up && key != ArrowKey::down) return std::nullopt;
    std::optional<int> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i < centres.size(); ++i) {
        if (i == from) continue;
        const double d = centres[i] - centres[from];
        if (key == ArrowKey::down ? d <= 1 : d >= -1) continue;
        if (std::abs(d) < bestScore) {
            bestScore = std::abs(d);
            best = i;
        }
    }
    return best;
}

qint64 liveWindowMs(bool outside) { return outside ? 180000 : 600000; }

LiveHeaderModel liveHeaderModel(qint64 windowStartMs, qint64 windowEndMs, qint64 targetMs,
                                bool outside, bool tv) {
    LiveHeaderModel m;
    // Each time is cut to whole seconds before subtracting, and a target past the window end
    // counts as the end, so the result is never positive. A target of 589500 with an end of 600000
    // gives 589 - 600 = -11, shown as "-0:11".
    const qint64 behind = std::min(windowEndMs, targetMs) / 1000 - windowEndMs / 1000;
    // The header offers either the way back to live or the jump back, never both. Less than 10
    // seconds behind counts as live.
    if (behind <= -10) {
        m.behindText = formatHms(behind);
        m.backToLive = true;
        return m;
    }
    const qint64 length = std::max<qint64>(0, (windowEndMs - windowStartMs) / 1000);
    const int threshold = outside ? 120 : 300;
    // The jump appears once the window holds at least its full length, 120 or 300 seconds, so it
    // does not reach before the window start.
    if (!tv && length >= threshold) m.jumpBackSeconds = threshold;
    return m;
}

// The upper bound is raised to the start because std::clamp needs its bounds in order, which an
// inverted window would break. A 300-second jump from 600000 gives 300000, or 400000 if the window
// starts there.
qint64 jumpBackTarget(qint64 windowStartMs, qint64 windowEndMs, int seconds) {
    return std::clamp(windowEndMs - qint64(seconds) * 1000, windowStartMs,
                      std::max(windowStartMs, windowEndMs));
}

// Live steps are milliseconds (5 s, or 15 s while the key is held); recording steps are seconds
// (15, or 30 while held).
double sliderKeyStep(bool live, bool repeat, bool left) {
    const double step = live ? (repeat ? 15000 : 5000) : (repeat ? 30 : 15);
    return left ? -step : step;
}

// BS and CS share one ranking list, so the service id is not enough and the wave must match too.
// An item without a source counts as terrestrial, and a missing list or row gives nullopt, which
// differs from a count of 0.
std::optional<qint64> viewerCountOf(const QMap<QString, QList<QVariantMap>>& ranking,
                                    const QVariantMap& item) {
    const int source = item.value(QStringLiteral("source"), 1).toInt();
    // 2 is BS and 3 CS; anything else is terrestrial.
    const bool satellite = source == 2 || source == 3;
    const int wave = satellite ? source : 1;
    const qint64 serviceId = item.value(QStringLiteral("service_id"), 0).toLongLong();
    const auto list = ranking.value(satellite ? kRankingBsCsKey : kRankingTrKey);
    for (const QVariantMap& row : list) {
        const QVariant epg = row.value(QStringLiteral("epgInfo"));
        if (!epg.canConvert<dovur::v1::VideoEPGInfo>()) continue;
        const auto info = epg.value<dovur::v1::VideoEPGInfo>();
        // Rows carry the wave as WaveSource (TR 0, BS 1, CS 2).
        const int rowWave = row.value(QStringLiteral("waveSource")).toInt() + 1;
        if (qint64(info.stream().krserviceid()) == serviceId && rowWave == wave)
            return row.value(QStringLiteral("count")).toLongLong();
    }
    return std::nullopt;
}

bool programInfoEnabled(bool live, bool hasController, std::optional<qint64> programmeStartMs,
                        qint64 nowMs, qint64 behindEdgeMs) {
    if (!live || !hasController || !programmeStartMs) return true;
    // Compares the time on screen, not the clock, with the programme start. With a start of
    // 1000000, a clock of 1020000 and 30000 behind, the viewer is at 990000, still before the
    // programme, so the result is false.
    return nowMs - behindEdgeMs > *programmeStartMs;
}

}  // namespace korvane

/*
 * Builds the texts of search result rows, matches stored recordings to their content maps, and
 * puts together the row menus. Each menu function turns a plain state struct into an ordered list
 * of entries. Channel and guide rows share one builder for their popup and action variants, told
 * apart by the tv flag, while recordings have two separate functions. The order in which entries
 * are added is the order in the menu, and finished() sets the dividers last.
 */
#include "search/search_row_texts.h"

#include "store/recordings/content_format.h"

#include <algorithm>
#include <cmath>

namespace korvane::search {

using ui::PopupMenuOption;

// Whole minutes, rounded down, whichever time comes first: 95 minutes give "1H35M", 120 give
// "2H0M" and 59 seconds give "0M".
QString formatDateTimeDiff(const QDateTime& start, const QDateTime& end) {
    if (!start.isValid() || !end.isValid()) return QStringLiteral("0M");
    const qint64 minutes = std::abs(start.secsTo(end)) / 60;
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours > 0) return QStringLiteral("%1H%2M").arg(hours).arg(rest);
    return QStringLiteral("%1M").arg(rest);
}

// 30 of 120 gives 0.25, and 150 of 120 is held at 1.0. A duration of zero or less counts as no
// progress.
double resumeFraction(qint64 resumePosition, qint64 targetDuration) {
    if (targetDuration <= 0) return 0.0;
    const double v = double(resumePosition) / double(targetDuration);
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

QString recordedQualityText(const QVariantMap* content, qint64 seconds) {
    return store::recordedQualityString(content) + QStringLiteral(" (約") +
           store::estimateAndFormatSizeFromVideoItemProp(content, double(seconds)) +
           QStringLiteral(")");
}

namespace {

// A missing id becomes -1 rather than 0, so it cannot match a row whose id is 0.
qint64 idOf(const QVariantMap& m, const char* key) {
    bool ok = false;
    const qint64 v = m.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? v : -1;
}

}  // namespace

// The result follows the order of rows, with at most one map for each. Rows without a valid start
// or a matching map are left out, so it can be shorter than rows and positions need not agree.
QList<QVariantMap> recordedPlayList(const std::vector<store::Content>& rows,
                                    const QList<QVariantMap>& contentList) {
    QList<QVariantMap> out;
    for (const store::Content& c : rows) {
        if (!c.start_time.isValid()) continue;
        for (const QVariantMap& m : contentList) {
            if (idOf(m, "network_id") != c.network_id || idOf(m, "ts_id") != c.ts_id ||
                idOf(m, "service_id") != c.service_id)
                continue;
            const QVariant start = m.value(QStringLiteral("start_time"));
            if (!start.isValid() || start.isNull()) continue;
            const QDateTime t = start.toDateTime();
            // Compared as instants, so the same start expressed in two time zones still matches.
            if (!t.isValid() || t.toMSecsSinceEpoch() != c.start_time.toMSecsSinceEpoch()) continue;
            out << m;
            break;
        }
    }
    return out;
}

namespace {

// Every entry but the last has a divider.
RowMenu finished(RowMenu menu) {
    // Has to run after the last entry is added, since the divider depends on the final size.
    for (int i = 0; i < menu.size(); ++i) menu[i].divider = i + 1 < menu.size();
    return menu;
}

RowMenuEntry likeEntry(bool liked) {
    RowMenuEntry e{liked ? PopupMenuOption::unlike : PopupMenuOption::like};
    e.tinted = liked;
    return e;
}

RowMenu channelMenu(const ChannelRowState& s, bool tv) {
    RowMenu m;
    // An unset liked adds no entry at all, whereas false adds the like entry.
    if (s.liked) m << likeEntry(*s.liked);
    if (tv) {
        RowMenuEntry live{PopupMenuOption::showLive};
        live.chevron = true;
        live.autofocus = true;
        live.enabled = s.hasChannelMap;
        m << live;
    }
    // Exactly one recording entry is added. Stopping comes first, so it is offered even when
    // canRecord or the channel map is absent; if neither stopping nor starting applies, a disabled
    // entry takes the place.
    if (s.recordingHere) {
        m << RowMenuEntry{PopupMenuOption::stopRecording};
    } else if (s.canRecord && s.hasChannelMap) {
        m << RowMenuEntry{PopupMenuOption::startRecording};
    } else {
        RowMenuEntry off{PopupMenuOption::startRecordingDisable};
        off.enabled = false;
        m << off;
    }
    if (s.hasOverlaps) {
        RowMenuEntry o{PopupMenuOption::checkOverlapped};
        o.chevron = tv;
        m << o;
    }
    RowMenuEntry details{PopupMenuOption::showProgramDetails};
    details.chevron = true;
    m << details;
    return finished(m);
}

RowMenu epgMenu(const EpgRowState& s, bool tv) {
    RowMenu m;
    // While the liked state is unknown, the popup menu shows it as not liked and the action menu
    // leaves the entry out.
    if (s.hasLikeKey) {
        if (!tv)
            m << likeEntry(s.liked.value_or(false));
        else if (s.liked)
            m << likeEntry(*s.liked);
    }
    // Exactly one reservation entry results, and it takes the focus: edit if reserved and
    // editable, create if not reserved, delete if reserved but not editable.
    if (s.reserved && s.editable) {
        RowMenuEntry e{PopupMenuOption::editReservation};
        e.autofocus = true;
        e.chevron = tv;
        m << e;
    } else if (!s.reserved) {
        RowMenuEntry e{PopupMenuOption::createReservation};
        e.autofocus = true;
        m << e;
    } else {
        RowMenuEntry e{PopupMenuOption::deleteReservation};
        e.autofocus = true;
        m << e;
    }
    if (s.hasOverlaps) {
        RowMenuEntry o{PopupMenuOption::checkOverlapped};
        o.chevron = tv;
        m << o;
    }
    RowMenuEntry details{PopupMenuOption::showProgramDetails};
    details.chevron = true;
    m << details;
    return finished(m);
}

}  // namespace

RowMenu channelRowPopupMenu(const ChannelRowState& s) { return channelMenu(s, false); }
RowMenu channelRowActionMenu(const ChannelRowState& s) { return channelMenu(s, true); }
RowMenu epgRowPopupMenu(const EpgRowState& s) { return epgMenu(s, false); }
RowMenu epgRowActionMenu(const EpgRowState& s) { return epgMenu(s, true); }

RowMenu contentRowPopupMenu(const ContentRowState& s) {
    RowMenu m;
    if (s.hasLikeKey) m << likeEntry(s.liked);
    if (s.recording) m << RowMenuEntry{PopupMenuOption::stopRecording};
    for (const auto o : {PopupMenuOption::playFromStart, PopupMenuOption::highlightPlay,
                         PopupMenuOption::showProgramDetails}) {
        RowMenuEntry e{o};
        e.chevron = true;
        m << e;
    }
    m << RowMenuEntry{s.isProtected ? PopupMenuOption::unprotectContents
                                    : PopupMenuOption::protectContents};
    m << RowMenuEntry{PopupMenuOption::deleteContents};
    return finished(m);
}

// Differs from the popup menu by the showContent entry, which takes the focus and stands ahead of
// stopRecording.
RowMenu contentRowActionMenu(const ContentRowState& s) {
    RowMenu m;
    if (s.hasLikeKey) m << likeEntry(s.liked);
    RowMenuEntry show{PopupMenuOption::showContent};
    show.chevron = true;
    show.autofocus = true;
    m << show;
    if (s.recording) m << RowMenuEntry{PopupMenuOption::stopRecording};
    for (const auto o : {PopupMenuOption::playFromStart, PopupMenuOption::highlightPlay,
                         PopupMenuOption::showProgramDetails}) {
        RowMenuEntry e{o};
        e.chevron = true;
        m << e;
    }
    m << RowMenuEntry{s.isProtected ? PopupMenuOption::unprotectContents
                                    : PopupMenuOption::protectContents};
    m << RowMenuEntry{PopupMenuOption::deleteContents};
    return finished(m);
}

}  // namespace korvane::search

/*
 * Works out from the content map what a group row's picture shows, then paints it. look() gathers
 * the recording state, the playability, the resume ratio and, during a recording, the viewer count
 * from the live ranking; paint() relies on that result and looks nothing up itself. An unplayable
 * recording gets a text panel in place of the picture, and the badges go over the picture on the
 * desktop only.
 */
#include "library/group_item_thumbnail.h"

#include "app/themes.h"
#include "library/card_paint.h"
#include "library/contents_progess.h"
#include "store/db/map_value.h"
#include "store/recordings/content_wrapper.h"
#include "ui/ui_env.h"

#include "dovur/v1/dovur.pb.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane::library {

using ui::argb;

namespace {

qint64 integerOr(const QVariantMap& m, const QString& key, qint64 fallback) {
    const QVariant v = m.value(key);
    return store::map_value::isInteger(v) ? v.toLongLong() : fallback;
}

}  // namespace

std::optional<RankingInfo> _getPresentProgramRanking(
    const QMap<QString, QList<RankingInfo>>& ranking, const QVariantMap& content) {
    const qint64 source = integerOr(content, QStringLiteral("source"), 1);
    // BS and CS share a list, so the wave is kept to tell their rows apart below. A source of 3
    // matches rows of the shared list with waveSource 2, as 2 + 1 = 3; a source of 0 or 7 counts
    // as 1.
    const int wave = source == 2 || source == 3 ? int(source) : 1;
    const auto it = ranking.constFind(wave == 1 ? kRankingTrKey : kRankingBsCsKey);
    if (it == ranking.constEnd()) return std::nullopt;
    const qint64 service = integerOr(content, QStringLiteral("service_id"), -1);
    for (const RankingInfo& r : *it) {
        const QVariant e = r.value(QStringLiteral("epgInfo"));
        // Without this check value() would return a default-made message, and the row would be
        // compared as if it named a programme.
        if (!e.canConvert<dovur::v1::VideoEPGInfo>()) continue;
        const auto info = e.value<dovur::v1::VideoEPGInfo>();
        // The ranking rows count waves from 0 (terrestrial, BS, CS).
        const int rowWave = r.value(QStringLiteral("waveSource")).toInt() + 1;
        if (qint64(info.stream().krserviceid()) == service && rowWave == wave) return r;
    }
    return std::nullopt;
}

GroupItemThumbnail::Look GroupItemThumbnail::look(
    const QVariantMap& content, const QMap<QString, QList<RankingInfo>>& ranking) {
    Look l;
    const auto* origin = store::contentOrigin(content);
    l.isRecording = origin && origin->krrecordingstate();
    // A recording whose playability cannot be worked out is shown as unplayable, and the exception
    // does not reach the painting code.
    try {
        l.playable = store::ContentWrapper(content).isPlayableContent();
    } catch (const std::exception&) {
        l.playable = false;
    }
    // A running recording is not new, so paint() draws at most one of the two badges; without an
    // origin it draws neither.
    l.isNew = !l.isRecording && origin &&
              origin->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
    const qint64 duration = integerOr(content, QStringLiteral("target_duration"), 0);
    const qint64 resume = integerOr(content, QStringLiteral("resume_position"), 0);
    // The ratio stays 0 for a missing or zero duration, which also avoids the division. 900 of
    // 3600 gives 0.25, and a position past the end is held at 1.
    if (duration > 0) l.resumeRatio = std::clamp(double(resume) / double(duration), 0.0, 1.0);
    if (l.isRecording) {
        const auto row = _getPresentProgramRanking(ranking, content);
        l.viewerCount = row ? QString::number(row->value(QStringLiteral("count")).toLongLong())
                            : QStringLiteral("0");
    }
    return l;
}

void GroupItemThumbnail::paint(QPainter& p, const QRectF& box, const Look& l,
                               const ContentCardThumbnail& picture, bool tv, const QFont& base,
                               const ThemeData& theme) {
    const double w = box.width();
    // The box may also hold the resume bar, so the panel and the badges are placed by the
    // picture's own height, not the box's.
    const QRectF image(box.left(), box.top(), w, ContentCardThumbnail::imageHeight(w));
    p.save();
    if (!l.playable) {
        p.fillRect(image, argb(0xFF161717));
        const QFont big = card::font(base, 28, 500);
        const QFont small = card::font(base, 16, 500);
        const double h1 = card::lineHeight(big);
        const double h2 = card::lineHeight(small);
        // The two lines and the 16 between them are centred as one block: with heights of 40 and
        // 24 it is 80 high and starts 40 above the middle.
        const double top = image.center().y() - (h1 + 16 + h2) / 2;
        p.setPen(argb(0xFFA2A4AA));
        p.setFont(big);
        p.drawText(
            QRectF(image.left(), top, w, h1), Qt::AlignCenter,
            QFontMetricsF(big).elidedText(QStringLiteral("No Recording"), Qt::ElideRight, w));
        p.setFont(small);
        p.drawText(QRectF(image.left(), top + h1 + 16, w, h2), Qt::AlignCenter,
                   QFontMetricsF(small).elidedText(QStringLiteral("録画に失敗しました"),
                                                   Qt::ElideRight, w));
        p.restore();
        return;
    }
    picture.paint(p, box.topLeft(), w, l.resumeRatio, theme);
    if (!tv) {
        const double bottom = image.bottom() - 8;
        if (l.isNew)
            card::drawIcon(p, QStringLiteral("assets/icons/ic_new_info.svg"),
                           QRectF(image.left() + 8, bottom - 16, 24, 16));
        if (l.isRecording) {
            const QFont countFont = card::font(base, 10, 700);
            const QFont viewerFont = card::font(base, 8, 400);
            const QFontMetricsF cfm(countFont);
            const QFontMetricsF vfm(viewerFont);
            // The badge ends 8 from the picture's right edge and grows to the left with the count,
            // and the recording mark moves with it. A count 20 wide and a "viewer" 24 wide give 5
            // + 20 + 2 + 24 + 5 = 56.
            const double badgeW = 5 + cfm.horizontalAdvance(l.viewerCount) + 2 +
                                  vfm.horizontalAdvance(QStringLiteral("viewer")) + 5;
            const double badgeH = 3 + cfm.height() + 3;
            const QRectF badge(image.right() - 8 - badgeW, bottom - badgeH, badgeW, badgeH);
            QPainterPath path;
            path.addRoundedRect(badge, 2, 2);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(path, Qt::black);
            const QColor white = MyAppTheme::colorBTWhite(theme);
            p.setPen(white);
            p.setFont(countFont);
            const double cw = cfm.horizontalAdvance(l.viewerCount);
            p.drawText(QRectF(badge.left() + 5, badge.top() + 3, cw + 1, cfm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, l.viewerCount);
            p.setFont(viewerFont);
            p.drawText(QRectF(badge.left() + 5 + cw + 2, badge.top() + 3 + 2,
                              vfm.horizontalAdvance(QStringLiteral("viewer")) + 1, cfm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("viewer"));
            card::drawIcon(p, QStringLiteral("assets/icons/ic_rec_info.svg"),
                           QRectF(badge.left() - 4 - 32, badge.top(), 32, badgeH));
        }
    }
    p.restore();
}

}  // namespace korvane::library

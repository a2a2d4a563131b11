#pragma once

// The picture of a group page row: the recording's 16:9 picture (decoded once per text, as
// the library's cards do) with its resume bar and, on the desktop, the "new" mark of a
// recording not yet watched and, while it is being recorded, the recording mark and the live
// viewer count of its programme from the present-programme ranking. A recording that cannot
// be played shows "No Recording" and "録画に失敗しました" instead, with no bar and no mark.

#include "core/providers.h"
#include "library/content_card_thumbnail.h"

#include <QMap>
#include <QRectF>
#include <QVariantMap>

#include <optional>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library {

// The live ranking row of the recording's programme: the first of its wave's list (by the
// map's "source": 2 BS and 3 CS share one list, anything else is terrestrial) whose
// programme is on the map's "service_id"; none when nothing matches.
[[nodiscard]] std::optional<RankingInfo> _getPresentProgramRanking(
    const QMap<QString, QList<RankingInfo>>& ranking, const QVariantMap& content);

class GroupItemThumbnail final {
  public:
    GroupItemThumbnail() = delete;
    // The whole thumbnail's height for a width: the picture and, when playable, the bar.
    [[nodiscard]] static double height(double width, bool playable) {
        return ContentCardThumbnail::height(width, playable);
    }
    struct Look {
        bool playable = false;
        bool isRecording = false;
        bool isNew = false;      // not yet watched and not being recorded
        double resumeRatio = 0;  // "resume_position" over "target_duration"
        QString viewerCount;     // while recording: the ranking's count, "0" without one
    };
    [[nodiscard]] static Look look(const QVariantMap& content,
                                   const QMap<QString, QList<RankingInfo>>& ranking);
    // Paints into `box` (its width; the height follows): `picture` holds the decoded image.
    static void paint(QPainter& p, const QRectF& box, const Look& look,
                      const ContentCardThumbnail& picture, bool tv, const QFont& base,
                      const ThemeData& theme);
};

}  // namespace korvane::library

#pragma once

// The text block of a group page row: the title, the date range, the genre and channel, the
// storage with the quality and estimated size, the protection and error marks and the like
// count; under the picture (narrow) or beside it (wide).

#include "library/content_card.h"
#include "ui/like_count_badge.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library {

// What the block shows, from the content map; missing entries read as an empty title and
// "-" for the genre or the channel.
struct GroupItemTexts {
    ContentCardLook card;  // title, dates, storage icon, marks
    QString genreChannel;  // "アニメ／特撮　NHK総合"
    QString qualityLine;   // "スタンダード (1.79GB)" for the recording's own length
};
[[nodiscard]] GroupItemTexts groupItemTexts(const QVariantMap& content);

class GroupItemMetadata {
  public:
    GroupItemMetadata() = delete;

  protected:
    struct Fonts {
        QFont title;
        QFont line;
        double scale = 1;
        bool tv = false;
    };
    [[nodiscard]] static Fonts fonts(const QFont& base, bool tv, double scale);
    // One line each; they return the height drawn.
    static double _title(QPainter& p, QPointF at, double width, const GroupItemTexts& t,
                         const Fonts& f, const ThemeData& theme, int maxLines);
    static double _programTime(QPainter& p, QPointF at, double width, const GroupItemTexts& t,
                               const Fonts& f);
    static double _chNameAndGenre(QPainter& p, QPointF at, double width, const GroupItemTexts& t,
                                  const Fonts& f);
    // The storage text and, after it, the marks.
    static double _contentsInfoIcons(QPainter& p, QPointF at, double width, const GroupItemTexts& t,
                                     const Fonts& f);
    static double _likeCount(QPainter& p, QPointF at, double width, const ui::LikeBadgeState& likes,
                             const QFont& base, const ThemeData& theme, const Fonts& f);
    [[nodiscard]] static double lineHeight(const Fonts& f);
    // The like badge's scale: its design size on the desktop, the TV sizes on TV.
    [[nodiscard]] static double likeScale(const Fonts& f);
};

class GroupItemMetadataNarrow final : public GroupItemMetadata {
  public:
    [[nodiscard]] static double height(const QFont& base);
    static void paint(QPainter& p, const QRectF& box, const GroupItemTexts& t,
                      const ui::LikeBadgeState& likes, const QFont& base, const ThemeData& theme);
};

class GroupItemMetadataWide final : public GroupItemMetadata {
  public:
    [[nodiscard]] static double height(const QFont& base, bool tv, double scale);
    static void paint(QPainter& p, const QRectF& box, const GroupItemTexts& t,
                      const ui::LikeBadgeState& likes, const QFont& base, const ThemeData& theme,
                      bool tv, double scale);
};

}  // namespace korvane::library

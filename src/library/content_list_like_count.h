#pragma once

// The like icon and count of a recording card. The card owns the recording's like state
// (ProgramLikesRecContents) for as long as it shows that recording; this piece fills it from
// the likes cache, asking the likes service once when the cache has none, and paints it
// with the kit's badge. Until the likes are known it shows "-" with the grey icon.

#include "core/state/provider_scope.h"
#include "ui/like_count_badge.h"
#include "vendor/program_likes.h"

#include <QFont>
#include <QPointF>
#include <QVariantMap>

#include <memory>

class QPainter;

namespace korvane::library {

class ContentListLikeCount final {
  public:
    explicit ContentListLikeCount(const QVariantMap& content)
        : _likes(std::make_unique<vendor::ProgramLikesRecContents>(content)) {}

    [[nodiscard]] vendor::ProgramLikesRecContents& programLikes() { return *_likes; }
    [[nodiscard]] const vendor::ProgramLikesRecContents& programLikes() const { return *_likes; }

    // Reads the recording's likes (starting their one request when the cache has none);
    // true once they are known.
    bool fetch(ProviderScope& scope) { return _likes->fetchProgramLikes(scope); }

    [[nodiscard]] ui::LikeBadgeState state() const {
        return {_likes->fetched, _likes->liked, _likes->likes};
    }
    // The badge's size in the library's style.
    [[nodiscard]] static QSizeF size(const ui::LikeBadgeState& state, const QFont& base,
                                     const ThemeData& theme, double scale = 1.0);
    // Paints the badge at `origin`, within `maxWidth`; returns the width drawn.
    static double paint(QPainter& p, QPointF origin, const ui::LikeBadgeState& state,
                        const QFont& base, const ThemeData& theme, double maxWidth,
                        double scale = 1.0);

  private:
    std::unique_ptr<vendor::ProgramLikesRecContents> _likes;
};

}  // namespace korvane::library

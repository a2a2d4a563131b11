#pragma once

// A recording's chapters, highlights and thumbnails as the player uses them: the loads of
// its navigation files (signed when the recording lies in the object store, through the
// local proxy), the chapter marks and highlight ranges of the seek bar, the first
// thumbnail of each chapter for the chapter menu, thumbnail downloads (one per address,
// a failed one is not fetched again), and highlight playback, which plays only the
// highlight cues one after another and stops at the end of the last one.
//
// The seek bar reads `state()` and `chapterStartPositions()` / `highlightRanges()`; the
// chapter menu `state().chapters`, `state().chapterThumbnails` and `fetchThumbnail(i)`.

#include "core/future.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "playback/navigation_cues.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <optional>
#include <utility>

namespace korvane {

class PlaybackSession;

struct NavigationState {
    // None until a load succeeded; a missing or unreadable file gives an empty list.
    std::optional<QList<VttCue>> chapters;
    std::optional<QList<VttCue>> highlights;
    std::optional<QList<VttCue>> thumbnails;
    QStringList chapterThumbnails;  // per chapter, its first thumbnail's name
    bool isHighlightPlayback = false;
    int highlightCueIndex = 0;
    friend bool operator==(const NavigationState&, const NavigationState&) = default;
};

class PlayerNavigation final : public QObject {
    Q_OBJECT
  public:
    PlayerNavigation(ProviderScope& scope, PlaybackSession& session, QObject* parent = nullptr);

    [[nodiscard]] StateNotifier<NavigationState>& state() { return _state; }

    // The current item's navigation file addresses (signed when they lie in the object
    // store), before the local proxy.
    [[nodiscard]] QString chapterUrl() const;
    [[nodiscard]] QString highlightUrl() const;
    [[nodiscard]] QString thumbnailsUrl() const;
    // The i-th chapter's thumbnail address; empty when it has none or its name is unsafe.
    [[nodiscard]] QString chapterThumbnailUrl(int chapter) const;

    Future<void> loadChapters();
    Future<void> loadHighlights();
    Future<void> loadThumbnails();
    // Chapters, then thumbnails, then the first thumbnail of each chapter.
    Future<void> loadChaptersAndThumbnails();

    // Fractions of the controller's duration for the seek bar.
    [[nodiscard]] QList<double> chapterStartPositions() const;
    [[nodiscard]] QList<std::pair<double, double>> highlightRanges() const;

    // The image of the i-th chapter's thumbnail; none when it cannot be fetched. One
    // download per address for the life of the player.
    Future<std::optional<QByteArray>> fetchChapterThumbnail(int chapter);
    [[nodiscard]] int thumbnailDownloads() const { return _downloads; }

    void setHighlightPlayback(bool on);
    // Plays the highlight cue at the current index (or just plays).
    void playCurrentCue();
    // The highlight follower: runs on every change of the position.
    void onPositionChanged();

  signals:
    void loaded();

  private:
    [[nodiscard]] QString _currentUri() const;
    Future<QString> _fetchContentAsString(const QString& address);
    Future<std::optional<QByteArray>> _fetchBytes(const QString& address);

    ProviderScope& _scope;
    PlaybackSession& _session;
    StateNotifier<NavigationState> _state;
    QHash<QString, Future<std::optional<QByteArray>>> _thumbnailCache;
    int _downloads = 0;
};

}  // namespace korvane

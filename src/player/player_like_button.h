#pragma once

// The player's like button: whether the user likes the programme now playing, the fetch of
// its likes (at each start of the player, on a hand-back from the mini player, after a zap
// and when the programme on air changes) and the like/unlike with the points rewards of the
// like missions.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "vendor/program_likes.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

class MenuIconButton;

struct LikePair {
    qint64 likes = 0;
    bool liked = false;
    friend bool operator==(const LikePair&, const LikePair&) = default;
};

// The programme of a current item (a channel or a content map; an empty map when none is
// found) as the likes API names it. `nowUtc` stands in for a missing start.
[[nodiscard]] vendor::LikesProgramme playerLikesProgramme(const QVariantMap& item,
                                                          const QDateTime& nowUtc);

// The like state of the player screen, created and disposed with it.
class PlayerLikeState final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // The content or channel map now playing (empty when it is not found).
        std::function<QVariantMap()> currentItem;
        // The player shows a live channel.
        std::function<bool()> isLive;
        // The current stream's address (a cloud recording earns more).
        std::function<QString()> currentUri;
        // A one-touch recording runs (the live polls keep it).
        std::function<bool()> recordingRunning;
    };
    static inline const QString kLogTag = QStringLiteral("_VideoPlayerScreenState");
    static inline const QString kConsentText = QStringLiteral(
        "「いいね」やポイ活の機能を使うには、「利用データを送信する」をオンにしてください。");

    // `screen` carries the toasts; once it is gone no reply touches the state.
    PlayerLikeState(ProviderScope& scope, QWidget* screen, Hooks hooks);

    [[nodiscard]] const std::optional<LikePair>& likePair() const { return _likePair; }
    // A fetch runs.
    [[nodiscard]] bool likeBusy() const { return _likeBusy; }
    // The last fetch gave no like state: the button is hidden.
    [[nodiscard]] bool likesUnavailable() const { return _likesUnavailable; }
    // A like or unlike runs: the button takes no second press until it ends.
    [[nodiscard]] bool toggling() const { return _toggling; }

    // Reads the likes of the current programme.
    Future<void> fetchProgramLikes();
    // Likes or unlikes the current programme (the button was pressed).
    Future<void> toggleLike();

  signals:
    void changed();

  private:
    [[nodiscard]] bool _mounted() const { return !_screen.isNull(); }
    Future<void> _rewards();
    void _showPointsToast(const QString& text);

    ProviderScope& _scope;
    QPointer<QWidget> _screen;
    Hooks _hooks;
    std::optional<LikePair> _likePair;
    bool _likeBusy = false;
    bool _likesUnavailable = false;
    bool _toggling = false;
    int _fetchGeneration = 0;
};

// The button on the controls bar's settings row: no button while the likes are unavailable;
// disabled while tuning, while a fetch or a toggle runs and while no like state is known.
class PlayerLikeButton final : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kDisabledIcon =
        QStringLiteral("assets/icons/videoPlayerScreen_like_disable.svg");
    static inline const QString kSelectedIcon =
        QStringLiteral("assets/icons/videoPlayerScreen_like_selected.svg");
    static inline const QString kUnselectedIcon =
        QStringLiteral("assets/icons/videoPlayerScreen_like_unselected.svg");

    // `isTuning` reads the tuning flag; the screen calls rebuild() when it changes.
    PlayerLikeButton(PlayerLikeState& state, std::function<bool()> isTuning,
                     QWidget* parent = nullptr);

    void rebuild();
    [[nodiscard]] MenuIconButton* iconButton() const { return _button; }
    [[nodiscard]] bool disabled() const { return _disabled; }
    [[nodiscard]] const QString& iconPath() const { return _iconPath; }

  private:
    PlayerLikeState& _state;
    std::function<bool()> _isTuning;
    MenuIconButton* _button = nullptr;
    bool _disabled = true;
    QString _iconPath;
};

}  // namespace korvane

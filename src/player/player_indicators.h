#pragma once

// What the player screen shows about playback outside its controls: the tuning indicator in
// place of the picture, the buffering spinner after 300 ms of buffering, the recovering
// notice while an error is the last video event, the icon confirming a jump or the x2 hold,
// and the programme texts its menus and labels read.

#include "core/state/provider_scope.h"
#include "player/player_screen_state.h"
#include "player/player_timers.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace korvane {

namespace ui {
class Spinner;
}

// Sets `bufferingStateProvider` only when a buffering has lasted 300 ms; its end clears it.
class BufferingDelay final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDelayMs = 300;
    BufferingDelay(ProviderScope& scope, PlayerTimers& timers, QObject* parent = nullptr);
    void dispose();

  private:
    ProviderScope& _scope;
    std::unique_ptr<PlayerTimer> _timer;
    bool _mounted = true;
};

// What the tuning indicator shows of the item being opened.
struct TuningInfo {
    bool live = true;
    QImage picture;  // null: none
    QString title;
    QString subtitle;
};
// The indicator's texts and picture for an item (empty item: none of them). `liveThumbnail`
// is the channel's cached live picture, `logo` its logo (or the default one); a recording's
// base64 thumbnail falls back to the default thumbnail.
[[nodiscard]] TuningInfo tuningInfoFor(const QVariantMap& item, bool live,
                                       const QImage& liveThumbnail, const QImage& logo);

class TuningIndicator final : public QWidget {
    Q_OBJECT
  public:
    explicit TuningIndicator(QWidget* parent = nullptr);
    void setInfo(const TuningInfo& info);
    [[nodiscard]] const TuningInfo& info() const { return _info; }
    // The picture box for the current size.
    [[nodiscard]] QRect boxRect() const;
    [[nodiscard]] QString stateText() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    TuningInfo _info;
    ui::Spinner* _spinner = nullptr;
};

// The spinner spot shown while `bufferingStateProvider` is true (40 x 40, placed by the
// screen 20 + 8 from the right and bottom edges).
class BufferingIndicator final : public QWidget {
    Q_OBJECT
  public:
    BufferingIndicator(ProviderScope& scope, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// "視聴を再開します" over the whole screen while the last video event is an error.
class StreamRecoveringIndicator final : public QWidget {
    Q_OBJECT
  public:
    StreamRecoveringIndicator(ProviderScope& scope, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    ui::Spinner* _spinner = nullptr;
};

// The short-lived icon of the last tap action.
class TapActionIcon final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHideAfterMs = 1000;
    static constexpr int kFadeMs = 300;
    TapActionIcon(ProviderScope& scope, PlayerTimers& timers, bool phone = false,
                  QWidget* parent = nullptr);
    ~TapActionIcon() override;
    [[nodiscard]] TapAction action() const { return _action; }
    [[nodiscard]] double targetOpacity() const { return _target; }
    // The asset shown, empty with no action.
    [[nodiscard]] QString iconAsset() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _onAction(TapAction action);
    void _showNow(TapAction action);
    void _fadeOut();

    ProviderScope& _scope;
    std::unique_ptr<PlayerTimer> _hide;
    std::unique_ptr<PlayerTimer> _cleanup;
    QGraphicsOpacityEffect* _effect = nullptr;
    QPropertyAnimation* _animation = nullptr;
    TapAction _action = TapAction::none;
    double _target = 0;
    quint64 _shown = 0;  // grows with every action shown
};

// The programme texts of the current item.
struct ProgramExplanation {
    QString title;
    QString range;       // "MM/dd (E) HH:mm - HH:mm"
    QString shortRange;  // "MM/dd HH:mm ~ HH:mm"
    QString channelNumber;
    QString channelName;
    QString genre;
    QString description;
    QString longDescription;
    friend bool operator==(const ProgramExplanation&, const ProgramExplanation&) = default;
};
// Times are shown in Japan time.
[[nodiscard]] ProgramExplanation explanationFor(const QVariantMap& item, bool live);

}  // namespace korvane

#pragma once

// The time of day at which the trend words were last updated, and a button that updates
// them again, its icon turning while an update runs. It also follows the screen's own
// preload of the trend words (`eiPreloadedProvider`). It runs no timer of its own; while
// hidden its turning pauses and a running update goes on.

#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace korvane::search {

class LastUpdatedIndicator final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSpinMs = 650;

    struct Options {
        // The update; none: ExternalInformation(scope).updateAll().
        std::function<Future<void>()> refresh;
        std::function<QDateTime()> now;  // none: the system clock
    };
    LastUpdatedIndicator(ProviderScope& scope, std::optional<QDateTime> lastUpdated,
                         Options options, QWidget* parent = nullptr);

    // "--:--" without a time, else the Japan hour and minute ("09:05").
    [[nodiscard]] static QString format(const std::optional<QDateTime>& time);
    [[nodiscard]] QString text() const;
    [[nodiscard]] const std::optional<QDateTime>& shownTime() const { return _shown; }
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }
    // The icon's turn, 0..1 (0 upright).
    [[nodiscard]] double rotation() const;
    [[nodiscard]] bool isSpinning() const;
    // Turning, but paused while the indicator is off screen.
    [[nodiscard]] bool isSpinPaused() const;
    [[nodiscard]] QAbstractButton* button() const { return _button; }

    // A new input: shown when it differs from the previous input.
    void setLastUpdated(const std::optional<QDateTime>& time);
    // The button's update (nothing while one runs).
    Future<void> handleRefresh();

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void _startSpin();
    void _stopSpin();
    void _setShown(const std::optional<QDateTime>& time);
    [[nodiscard]] QDateTime _now() const;

    ProviderScope& _scope;
    Options _options;
    std::optional<QDateTime> _input;
    std::optional<QDateTime> _shown;
    bool _refreshing = false;
    QLabel* _label;
    QAbstractButton* _button;
    QVariantAnimation* _spin = nullptr;
};

}  // namespace korvane::search

#pragma once

// The card of one daily mission: the reward badge, the title, an optional "+10" note, today's
// remaining count ("残り--回" while unknown or when the counter cannot be read), the tuner
// note of the recording mission while no tuner is connected, and "Nice Clear" over a card
// whose count is used up (which still opens its description).

#include "ui/interactive_button.h"

#include <functional>
#include <optional>

class QLabel;

namespace korvane {
class ProviderScope;
}

namespace korvane::points {

class MissionItem final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    struct Params {
        QString actionId;
        QString title;
        int points = 0;
        std::optional<QString> bonusNote;
        std::function<void()> onTap;
        std::function<void(bool)> onFocusChange;
    };
    MissionItem(ProviderScope& scope, Params params, double r, QWidget* parent = nullptr);

    static inline const QString kTunerNote =
        QStringLiteral("チューナーを接続すると、テレビを見たりや録画のミッションに参加できます。");

    [[nodiscard]] QString remainingText() const;
    [[nodiscard]] bool isDone() const { return !_error && _remaining && *_remaining == 0; }
    [[nodiscard]] bool showsTunerNote() const { return _tunerNote != nullptr; }
    [[nodiscard]] bool showsNiceClear() const { return _overlay != nullptr; }
    [[nodiscard]] const QString& actionId() const { return _params.actionId; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    Params _params;
    double _r;
    std::optional<int> _remaining;
    bool _error = false;
    QLabel* _remainingLabel = nullptr;
    QLabel* _tunerNote = nullptr;
    QLabel* _overlay = nullptr;
};

}  // namespace korvane::points

#pragma once

// What a user who is not signed in to the points programme sees: the pitch of the companion
// points app, the exchange services, the legal notice, "おトクをはじめる" into registration and,
// at the end of setup, "スキップする" to the app's home without joining.

#include "points/points_page.h"

#include <functional>

namespace korvane::ui {
class CommonButton;
}

namespace korvane::points {

class IntroPage final : public PointsPage {
    Q_OBJECT
  public:
    static inline const QString kTitle = QStringLiteral("タリモでポイ活をはじめよう");
    static inline const QString kLegalFirst =
        QStringLiteral("※本サービスは株式会社ドヴレルによる提供です。");

    // `onGoHome`, when given, replaces the start button's own push of the first step.
    IntroPage(PointsEnvPtr env, bool fromSetup, std::function<void()> onGoHome,
              QWidget* parent = nullptr);

    // The legal notice: its first sentence, then the product owner's text
    // (assets/text/dazovare_legal_notice.txt), when there is one.
    [[nodiscard]] static QString legalNotice();

    [[nodiscard]] ui::CommonButton* startButton() const { return _start; }
    [[nodiscard]] ui::CommonButton* skipButton() const { return _skip; }
    [[nodiscard]] bool fromSetup() const { return _fromSetup; }
    [[nodiscard]] bool hasOnGoHome() const { return static_cast<bool>(_onGoHome); }

    void start();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool _fromSetup;
    std::function<void()> _onGoHome;
    ui::CommonButton* _start = nullptr;
    ui::CommonButton* _skip = nullptr;
    bool _focused = false;
};

}  // namespace korvane::points

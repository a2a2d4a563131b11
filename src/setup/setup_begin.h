#pragma once

#include "core/discovered_device.h"
#include "setup/setup_page.h"
#include "ui/interactive_button.h"
#include "ui/text_preparer.h"
#include "ui/text_view.h"

#include <QSpacerItem>

#include <optional>

namespace korvane::ui {
class CommonButton;
}

namespace korvane {
class WizardWindowSizer;
}

namespace korvane::setup {

// The terms check box of the start page: drawn in the theme's colours, ticked by a press,
// Space, Enter or the remote's select key.
class SetupCheckBox final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    explicit SetupCheckBox(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// The first page of the wizard: what the app is, the terms to agree to and "はじめる".
// With a tuner (after a tuner reset) it leads straight to that tuner's confirmation; on
// the TV edition to receiving a tuner from another edition; otherwise to the tuner choice.
// On the desktop it sizes the window for the wizard.
class SetupBegin final : public SetupPage {
    Q_OBJECT
  public:
    explicit SetupBegin(SetupEnvPtr env, std::optional<DiscoveredDevice> device = std::nullopt,
                        QWidget* parent = nullptr);

    [[nodiscard]] bool agreed() const { return _agreed; }
    // The tuner the wizard was started with (after a tuner reset), or none.
    [[nodiscard]] const std::optional<DiscoveredDevice>& device() const { return _device; }
    [[nodiscard]] SetupCheckBox* checkBox() const { return _checkbox; }
    [[nodiscard]] ui::InteractiveButton* termsLink() const { return _termsLink; }
    [[nodiscard]] ui::CommonButton* startButton() const { return _start; }
    [[nodiscard]] WizardWindowSizer* windowSizer() const { return _sizer; }
    // The layout scale: H / 1080 on the TV edition; elsewhere H / 819 below 819, else 1.
    [[nodiscard]] static double layoutScale(double availableHeight, bool isTv);

    // The page's own texts, to be measured and drawn ahead by a worker while start-up goes on
    // (a new user's first screen); any thread. Then the page takes those it shows.
    [[nodiscard]] static ui::TextPreparer::Texts textsToPrepare(qreal devicePixelRatio);
    void usePreparedTexts(const ui::TextPreparer::Prepared& texts);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _setAgreed(bool agreed);
    void _start_();
    void _applyScale();

    std::optional<DiscoveredDevice> _device;
    bool _agreed = false;
    SetupCheckBox* _checkbox = nullptr;
    ui::InteractiveButton* _termsLink = nullptr;
    ui::CommonButton* _start = nullptr;
    WizardWindowSizer* _sizer = nullptr;
    QWidget* _logo = nullptr;
    QWidget* _logoBox = nullptr;
    QWidget* _terms = nullptr;
    ui::TextView* _headline = nullptr;
    ui::TextView* _intro = nullptr;
    ui::TextView* _agreeText = nullptr;
    QSpacerItem* _topGap = nullptr;
    QSpacerItem* _midGap = nullptr;
};

}  // namespace korvane::setup

#pragma once

#include "tuner/kr_connection_state.h"
#include "ui/interactive_button.h"

#include <QString>

namespace korvane::settings {

// The settings top page's tuner button: which tuner the app uses and how it is connected
// (or, without a tuner set up, an invitation to pair one), a badge while a newer firmware
// waits, and a chevron. A rounded box with a thin border; filled while the pointer is over
// it, in the focus fill (with dark texts) while focused.
class OverallSettingTunerButton final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    explicit OverallSettingTunerButton(QWidget* parent = nullptr);

    void setConnectionState(KrConnectionState state);
    [[nodiscard]] KrConnectionState connectionState() const { return _state; }
    void setFirmwareBadge(bool shown);
    [[nodiscard]] bool firmwareBadge() const { return _badge; }

    // The small heading and the lines under it as they are drawn.
    [[nodiscard]] QString heading() const;
    // The status after the tuner's name; empty for `tunerless`.
    [[nodiscard]] QString statusText() const { return statusText(_state); }
    // The two-line invitation shown for `tunerless`; empty otherwise.
    [[nodiscard]] QString pitch() const;

    // The status text of a connection state.
    [[nodiscard]] static QString statusText(KrConnectionState state);
    // The tuner's name on the button.
    static inline const QString kTunerName = QStringLiteral("Tarviko");
    static inline const QString kBadgeText = QStringLiteral("最新のファームウェアがあります");

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    [[nodiscard]] double _ratio() const;
    [[nodiscard]] QFont _font(double desktopPx, double tvPx, int weight) const;

    KrConnectionState _state = KrConnectionState::standby;
    bool _badge = false;
};

}  // namespace korvane::settings

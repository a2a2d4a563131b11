#pragma once

// The recording actions' screen side (record now, stop, protect, delete) over the UI kit's
// dialogs and toasts on the widget that started the action. The player's record button and
// every screen above it share it. An action whose widget has gone asks nothing and shows
// nothing.

#include "core/future.h"
#include "store/recordings/content_action_env.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvane {

class DialogContentActionUi final : public store::ContentActionUi {
  public:
    // `stopPlaying` stops the overlay's player before an action goes on (none: nothing else
    // plays, as on the player screen or the reservation list).
    explicit DialogContentActionUi(QWidget* context, std::function<Future<void>()> stopPlaying = {})
        : _context(context), _stopPlaying(std::move(stopPlaying)) {}

    [[nodiscard]] bool isShown() const override { return _context && _context->isVisible(); }
    Future<bool> confirm(const QString& title, const QString& confirmLabel,
                         bool alertStyle) override;
    void toast(const QString& text) override;
    Future<void> wait(const QString& title, qint64 ms) override;
    Future<void> stopPlaying() override {
        return _stopPlaying ? _stopPlaying() : makeReadyFuture();
    }
    [[nodiscard]] UiContext context() const override { return UiContext(_context.data()); }
    // The body, when there is one, is a centred text that wraps.
    Future<bool> confirmAction(const QString& title, const QString& body,
                               const QString& confirmLabel, std::function<Future<void>()> onConfirm,
                               bool alertStyle) override;
    Future<void> showError(std::int64_t code) override;
    Future<void> inform(const QString& title, const QString& button) override;

  private:
    QPointer<QWidget> _context;
    std::function<Future<void>()> _stopPlaying;
};

}  // namespace korvane

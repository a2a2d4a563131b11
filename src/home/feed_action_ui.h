#pragma once

// The recording actions' screen side for the home feed's cards: the shared dialogs and
// toasts of the UI kit over the card that started the action.

#include "store/recordings/content_action_env.h"

#include <QPointer>
#include <QWidget>

namespace korvane::home {

class FeedActionUi final : public store::ContentActionUi {
  public:
    explicit FeedActionUi(QWidget* context) : _context(context) {}

    [[nodiscard]] bool isShown() const override { return _context && _context->isVisible(); }
    Future<bool> confirm(const QString& title, const QString& confirmLabel,
                         bool alertStyle) override;
    void toast(const QString& text) override;
    Future<void> wait(const QString& title, qint64 ms) override;
    // The overlay's player stops (saving a recording's position) before the action goes on.
    Future<void> stopPlaying() override;
    [[nodiscard]] UiContext context() const override { return UiContext(_context.data()); }
    Future<bool> confirmAction(const QString& title, const QString& body,
                               const QString& confirmLabel,
                               std::function<Future<void>()> onConfirm) override;
    Future<void> showError(std::int64_t code) override;
    Future<void> inform(const QString& title, const QString& button) override;

  private:
    QPointer<QWidget> _context;
};

}  // namespace korvane::home

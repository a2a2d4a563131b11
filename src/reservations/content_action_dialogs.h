#pragma once

// The recording actions' screen side (record now, stop, protect, delete) for the screens
// above the reservations: the UI kit's dialogs and toasts over the widget that started the
// action. An action whose widget has gone asks nothing and shows nothing.

#include "core/state/provider_scope.h"
#include "store/recordings/content_action_env.h"

#include <QVariantMap>

#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvane::reservations {

class DialogContentActionUi final : public store::ContentActionUi {
  public:
    // `stopPlaying` stops the overlay's player before an action goes on (none: nothing plays).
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
    Future<bool> confirmAction(const QString& title, const QString& body,
                               const QString& confirmLabel,
                               std::function<Future<void>()> onConfirm) override;
    Future<void> showError(std::int64_t code) override;
    Future<void> inform(const QString& title, const QString& button) override;

  private:
    QPointer<QWidget> _context;
    std::function<Future<void>()> _stopPlaying;
};

// Record now over the kit's dialogs on `context`: the store's checks, question, start and
// retries; true when the recording started. `likedProgrammeReward` claims the points of a
// recorded liked programme.
Future<bool> recordNowWithDialogs(QWidget* context, ProviderScope& scope,
                                  const QVariantMap& channel, const QString& tunerUrl,
                                  bool likedProgrammeReward);
// Stops the running recording `item` after asking, over the kit's dialogs; true when stopped.
Future<bool> stopRecordingWithDialogs(QWidget* context, ProviderScope& scope,
                                      const dovur::v1::X_ScheduledRecordingItem& item,
                                      const QString& tunerUrl);
// Asks, then protects or unprotects the recording `map` over the kit's dialogs; `onDone`
// runs with the changed map after a change that the tuner took.
Future<void> protectContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& map, bool currentlyProtected,
                                        std::function<void(const QVariantMap&)> onDone = {});
// Asks about what blocks a delete, then for the delete itself; true when deleted.
Future<bool> deleteContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                       const QVariantMap& map);

}  // namespace korvane::reservations

#include "reservations/content_action_dialogs.h"

#include "core/err_message.h"
#include "store/db/database_service.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/recording_actions.h"
#include "tuner/provider_state_reader.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/top_overlay_toast.h"

#include <QLabel>
#include <QTimer>

namespace korvane::reservations {

namespace {

QLabel* message(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

Future<bool> DialogContentActionUi::confirm(const QString& title, const QString& confirmLabel,
                                            bool alertStyle) {
    return confirmAction(title, QString(), confirmLabel, {}).then([alertStyle](bool ok) {
        (void)alertStyle;
        return ok;
    });
}

Future<bool> DialogContentActionUi::confirmAction(const QString& title, const QString& body,
                                                  const QString& confirmLabel,
                                                  std::function<Future<void>()> onConfirm) {
    if (!_context) return makeReadyFuture(false);
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.onPressedWithCtx = [confirmed, onConfirm](ui::DialogOverlay* dialog) {
        *confirmed = true;
        QPointer<ui::DialogOverlay> d(dialog);
        if (!onConfirm) {
            if (d) d->close();
            return;
        }
        onConfirm().subscribe([d](const Future<void>&) {
            if (d) d->close();
        });
    };
    QWidget* content = body.isEmpty() ? new QWidget : static_cast<QWidget*>(message(body));
    return ui::dialogMessage4(_context, content, confirmLabel, title, o).then([confirmed] {
        return *confirmed;
    });
}

void DialogContentActionUi::toast(const QString& text) {
    if (_context) ui::showTopOverlayToast(_context, text);
}

Future<void> DialogContentActionUi::wait(const QString& title, qint64 ms) {
    if (!_context) return makeReadyFuture();
    return ui::showLoadingDialog<bool>(
               _context,
               [ms] {
                   return delayFuture(std::chrono::milliseconds(ms)).then([] { return true; });
               },
               title)
        .then([](bool) {});
}

Future<void> DialogContentActionUi::showError(std::int64_t code) {
    if (!_context) return makeReadyFuture();
    return ui::showErrorMessage(_context, getErr(code));
}

Future<void> DialogContentActionUi::inform(const QString& title, const QString& button) {
    if (!_context) return makeReadyFuture();
    ui::DialogMessage1TextOptions o;
    o.closeButtonLabel = button;
    return ui::dialogMessage1Text(_context, QString(), title, o);
}

namespace {

store::ContentActionEnv envOver(store::ContentActionUi* ui, ProviderScope& scope) {
    store::ContentActionEnv env;
    env.ui = ui;
    env.scope = &scope;
    env.reader = std::make_shared<ProviderStateReader>(scope);
    env.db = &store::DatabaseService::instance().database();
    return env;
}

}  // namespace

Future<bool> recordNowWithDialogs(QWidget* context, ProviderScope& scope,
                                  const QVariantMap& channel, const QString& tunerUrl,
                                  bool likedProgrammeReward) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    // The dialogs' object lives until the recording actions have finished with it.
    return store::startRecording(envOver(ui.get(), scope), channel, tunerUrl, likedProgrammeReward)
        .then([ui](bool started) { return started; });
}

Future<bool> stopRecordingWithDialogs(QWidget* context, ProviderScope& scope,
                                      const dovur::v1::X_ScheduledRecordingItem& item,
                                      const QString& tunerUrl) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::stopRecording(envOver(ui.get(), scope), item, tunerUrl).then([ui](bool stopped) {
        return stopped;
    });
}

Future<void> protectContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& map, bool currentlyProtected,
                                        std::function<void(const QVariantMap&)> onDone) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::protectContents(envOver(ui.get(), scope), map, currentlyProtected,
                                  std::move(onDone))
        .then([ui] {});
}

Future<bool> deleteContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                       const QVariantMap& map) {
    auto ui = std::make_shared<DialogContentActionUi>(context);
    return store::deleteContents(envOver(ui.get(), scope), map).then([ui](bool deleted) {
        return deleted;
    });
}

}  // namespace korvane::reservations

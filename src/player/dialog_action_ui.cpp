/*
 * Shows the recording actions' dialogs, toasts and loading screen on the widget that started them
 * and hands each outcome back as a future. The widget is held weakly, so each call checks it
 * first: once it is gone, a question resolves to false and the other futures are ready at once.
 * confirm is confirmAction without a body or an action of its own.
 */
#include "player/dialog_action_ui.h"

#include "core/err_message.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/top_overlay_toast.h"

#include <QLabel>

#include <chrono>

namespace korvane {

namespace {

QLabel* centredText(const QString& text) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

Future<bool> DialogContentActionUi::confirm(const QString& title, const QString& confirmLabel,
                                            bool alertStyle) {
    return confirmAction(title, QString(), confirmLabel, {}, alertStyle);
}

Future<bool> DialogContentActionUi::confirmAction(const QString& title, const QString& body,
                                                  const QString& confirmLabel,
                                                  std::function<Future<void>()> onConfirm,
                                                  bool alertStyle) {
    if (!_context) return makeReadyFuture(false);
    // The button handler runs after this method has returned, so the answer lives in a shared flag
    // that the handler and the last continuation both hold. It stays false when the dialog ends
    // without the button.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    // An action that ends something (a recording that stops) confirms in the alert colour.
    if (alertStyle) o.buttonState = ui::CommonButtonState::alert;
    o.onPressedWithCtx = [confirmed, onConfirm](ui::DialogOverlay* dialog) {
        *confirmed = true;
        // The flag is already true here, so a dialog that goes away while onConfirm still runs
        // counts as confirmed. The weak pointer covers that case when the action completes later
        // and wants to close it.
        QPointer<ui::DialogOverlay> d(dialog);
        if (!onConfirm) {
            if (d) d->close();
            return;
        }
        onConfirm().subscribe([d](const Future<void>&) {
            if (d) d->close();
        });
    };
    QWidget* content = body.isEmpty() ? new QWidget : static_cast<QWidget*>(centredText(body));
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

}  // namespace korvane

#pragma once

#include "app/themes.h"
#include "core/err_message.h"
#include "core/future.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {

// The dialogs of the kit. Each opens over the window of its context widget and returns a
// Future that completes once the dialog has gone; continue with `future.then(this, ...)`,
// which never runs after `this` has been destroyed. None of them blocks.

// The dialog-message text style: medium body, 12, 0xFFA2A4AA, weight 500, line height 1.5.
[[nodiscard]] TextLook textStyleInDialogMessage(const ThemeData& theme);

struct DialogMessageOptions {
    std::optional<CommonButtonState> buttonState;  // OK button; prior when none
    std::optional<double> customButtonWidth;       // column-mode buttons
    std::optional<double> customWidth;             // panel width, design pixels
    QMargins customPadding;                        // the panel's inset from the window's edges
    std::optional<QMargins> customTitleMargin;
    std::optional<QMargins> msgWidgetPadding;
    std::optional<double> topPadding;
    bool isRowButtons = false;
    // OK: runs instead of closing (the action closes the dialog when it is done).
    std::function<void()> onPressed;
    // OK, given the dialog itself; the action decides whether to close it.
    std::function<void(DialogOverlay*)> onPressedWithCtx;
    // Cancel, given the dialog itself; without it Cancel closes the dialog.
    std::function<void(DialogOverlay*)> onCancelPressedWithCtx;
    std::optional<double> customHeight;  // accepted; the panel always follows its content
};

// The common dialog frame: an optional title, the body (taken over) and one or two buttons.
Future<void> dialogMessageBase(const std::optional<QString>& cancelLabel,
                               const std::optional<QString>& okLabel, QWidget* context,
                               QWidget* body, bool hasCancel, const QString& title,
                               DialogMessageOptions options = {});

struct DialogMessage1Options {
    std::optional<CommonButtonState> buttonState;
    std::optional<QString> closeButtonLabel;  // "閉じる" when none
    std::optional<double> customButtonWidth;
    std::optional<double> customHeight;
    std::optional<QMargins> customTitleMargin;
    std::optional<double> customWidth;
    std::optional<QMargins> msgWidgetPadding;
};

// The frame with one button, which closes it.
Future<void> dialogMessage1(QWidget* context, QWidget* body, const QString& title,
                            DialogMessage1Options options = {});

struct DialogMessage1TextOptions {
    std::optional<CommonButtonState> buttonState;
    std::optional<QString> closeButtonLabel;
    std::optional<double> customHeight;
    bool msgCentering = false;
};

// dialogMessage1 whose body is a message in the dialog-message style.
Future<void> dialogMessage1Text(QWidget* context, const QString& message, const QString& title,
                                DialogMessage1TextOptions options = {});

struct DialogMessage4Options {
    std::optional<CommonButtonState> buttonState;
    std::optional<QString> cancelButtonLabel;
    std::optional<double> customHeight;
    QMargins customPadding;
    std::optional<double> customWidth;
    bool isRowButtons = false;
    std::optional<QMargins> msgWidgetPadding;
    std::function<void(DialogOverlay*)> onCancelPressedWithCtx;
    std::function<void()> onPressed;
    std::function<void(DialogOverlay*)> onPressedWithCtx;
    std::optional<double> topPadding;
};

// The frame with OK and Cancel.
Future<void> dialogMessage4(QWidget* context, QWidget* body, const std::optional<QString>& okLabel,
                            const QString& title, DialogMessage4Options options = {});

// The error dialog of an error-table entry: its title, and its detail or, when that is empty,
// its sub-code text, centred, with "閉じる".
Future<void> showErrorMessage(QWidget* context, const ErrorMessageBase& entry);

enum class LaunchMode {
    platformDefault,
    inAppWebView,
    externalApplication,
    externalNonBrowserApplication
};

// Opens a web page (http or https only) in the browser and answers whether that worked. The
// TV edition shows the address as a QR code instead and answers true once that is closed.
Future<bool> showWebDialog(QWidget* context, const QString& address,
                           LaunchMode mode = LaunchMode::platformDefault,
                           const QString& title = {});

// Holds the close action of a blocking dialog.
struct DialogHandle {
    std::function<void()> close;
};

// The forced-update notice: it cannot be dismissed; its button and `handle.close` close it.
Future<void> dialogBlockingMessage(QWidget* context, DialogHandle& handle, QWidget* body);

// The waiting dialog's frame (the template below runs the task).
class LoadingDialogPanel;
DialogOverlay* openLoadingDialog(QWidget* context, const QString& title,
                                 const std::optional<QString>& msg);

// Runs `task` under a waiting dialog that nothing but the task's end closes; the future
// carries the task's result or its error, unchanged, after the dialog has gone. The task
// starts once, after the dialog has been shown, however often the window is resized.
template <typename T>
Future<T> showLoadingDialog(QWidget* context, std::function<Future<T>()> task, const QString& title,
                            const std::optional<QString>& msg = {}) {
    Promise<T> promise;
    QPointer<DialogOverlay> dialog = openLoadingDialog(context, title, msg);
    QObject* starter = dialog ? static_cast<QObject*>(dialog.data()) : QCoreApplication::instance();
    QTimer::singleShot(0, starter, [dialog, task = std::move(task), promise]() mutable {
        Future<T> running;
        try {
            running = task();
        } catch (...) {
            running = makeFailedFuture<T>(std::current_exception());
        }
        running.whenDone(nullptr, [dialog, promise](const Future<T>& f) mutable {
            if (dialog) dialog->close();
            if (f.hasError()) {
                promise.reject(f.error());
            } else if constexpr (std::is_void_v<T>) {
                promise.resolve();
            } else {
                promise.resolve(f.result());
            }
        });
    });
    return promise.future();
}

}  // namespace korvane::ui

/*
 * Runs the host's text entry for a line edit and reports the result as a future. launch takes the
 * busy mark, sets the phase, calls openNativeInput and copies the answer into the field; its
 * finally step then releases both. Failure is answered as an empty optional, the same as no text,
 * so callers need no separate error path. Field, scope and host channel are held through QPointer
 * because they can be destroyed while the entry is open.
 */
#include "connection/tv_text_input_helper.h"

#include "host/device_methods.h"

#include <QDebug>
#include <QLineEdit>
#include <QTimer>

namespace korvane {

namespace {

void trace(const QString& line) { qDebug().noquote() << line; }

// The result as the trace shows it: whether there is one, and its length, never its text.
QString describe(const std::optional<QString>& result) {
    if (!result) return QStringLiteral("null");
    return QStringLiteral("(%1 characters)").arg(result->size());
}

}  // namespace

TvTextInputHelper& TvTextInputHelper::instance() {
    static TvTextInputHelper helper;
    return helper;
}

void TvTextInputHelper::resetForTests() {
    _device = nullptr;
    _busy = false;
}

Future<std::optional<QString>> TvTextInputHelper::openNativeInput(const QString& initial) {
    Promise<std::optional<QString>> promise;
    // The promise is captured by value, so the host's reply can still resolve it after this
    // function has returned.
    auto failed = [promise](const QString& message) {
        trace(QStringLiteral("Failed to open native input: ") + message);
        promise.resolve(std::nullopt);
    };
    // Also null once the channel object has been destroyed.
    if (!_device) {
        failed(QStringLiteral("the host's device methods are not available"));
        return promise.future();
    }
    _device->openTvInput(initial, [promise, failed](const host::TvInputReply& reply) {
        // platformError is dereferenced only on a reply that is not ok.
        if (!reply.ok()) return failed(*reply.platformError);
        promise.resolve(reply.text);
    });
    return promise.future();
}

Future<std::optional<QString>> TvTextInputHelper::launch(QLineEdit* field,
                                                         ProviderScope* providerCtrl) {
    trace(QStringLiteral("call launchNativeInput %1")
              .arg(_busy ? QStringLiteral("true") : QStringLiteral("false")));
    // This return comes before the phase and the mark are touched, so a second call does not
    // disturb the entry that is open.
    if (_busy) return makeReadyFuture(std::optional<QString>());
    _busy = true;
    QPointer<ProviderScope> scope(providerCtrl);
    if (scope) scope->read(nativeInputPhaseProvider).set(NativeInputPhase::active);
    QPointer<QLineEdit> guard(field);
    // Without a field the entry still opens, with empty text.
    return openNativeInput(guard ? guard->text() : QString())
        .then([guard](const std::optional<QString>& result) {
            trace(QStringLiteral("call launchNativeInput ret=") + describe(result));
            // An empty text and no text differ: the first clears the field, the second leaves it
            // as it was.
            if (result && guard) guard->setText(*result);
            return result;
        })
        .finally([this, scope] {
            trace(QStringLiteral("call launchNativeInput finally"));
            // The scope can be disposed yet not deleted, which QPointer alone would not show;
            // reading a provider is therefore guarded by both checks, here and again in the timer.
            if (scope && !scope->isDisposed()) {
                scope->read(nativeInputPhaseProvider).set(NativeInputPhase::returning);
                // `none` once the turn that handled the answer (and the key that closed the
                // entry) is over.
                QTimer::singleShot(0, scope, [scope] {
                    if (scope && !scope->isDisposed())
                        scope->read(nativeInputPhaseProvider).set(NativeInputPhase::none);
                });
            }
            // Released on failure as well as success; a mark left set would make later launches
            // return at once.
            _busy = false;
        });
}

}  // namespace korvane

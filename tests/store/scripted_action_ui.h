#pragma once

// A calling screen for the recording actions whose dialogs answer from a script (confirm
// unless told otherwise) and which records every dialog, toast and error shown.

#include "store/recordings/recording_actions.h"

#include <QStringList>

namespace korvane::test {

class ScriptedUi final : public store::ContentActionUi {
  public:
    bool isShown() const override { return shown; }
    Future<bool> confirm(const QString& title, const QString&, bool alertStyle) override {
        dialogs << title;
        alerts << alertStyle;
        return makeReadyFuture(next());
    }
    Future<bool> confirmAction(const QString& title, const QString& body, const QString& label,
                               std::function<Future<void>()> onConfirm, bool alertStyle) override {
        dialogs << title;
        bodies << body;
        labels << label;
        alerts << alertStyle;
        if (!next()) return makeReadyFuture(false);
        return onConfirm().then([] { return true; });
    }
    Future<void> showError(std::int64_t code) override {
        errors << code;
        return makeReadyFuture();
    }
    Future<void> inform(const QString& title, const QString&) override {
        dialogs << title;
        return makeReadyFuture();
    }
    void toast(const QString& text) override { toasts << text; }
    Future<void> wait(const QString& title, qint64) override {
        waits << title;
        return makeReadyFuture();
    }
    Future<void> stopPlaying() override {
        ++stops;
        return makeReadyFuture();
    }
    UiContext context() const override { return {}; }

    bool shown = true;
    QList<bool> answers;
    QStringList dialogs, bodies, labels, toasts, waits;
    QList<std::int64_t> errors;
    QList<bool> alerts;  // each two-button dialog's confirm in the alert style
    int stops = 0;

  private:
    bool next() { return answers.isEmpty() ? true : answers.takeFirst(); }
};

}  // namespace korvane::test

/*
 * Connects one PinEntry with an asynchronous check and the host's callbacks. Each change of the
 * text goes to _onPINInputChanged, which answers an incomplete entry at once and passes a complete
 * one to the check; both answers leave through _report. _turn ties an answer to the text it was
 * asked for.
 */
#include "settings/pin_confirm.h"

#include "playback/player_helpers.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

PINConfirm::PINConfirm(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("PINConfirm"));
    if (!_options.check) {
        _options.check = [](const QString& t) {
            return ParentalLockHelper::instance().confirmPIN(t);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    _title = new ui::TextView(_options.title, {}, this);
    _title->setObjectName(QStringLiteral("pinConfirmTitle"));
    layout->addWidget(_title);
    _entry = new PinEntry([this](const QString& t) { _onPINInputChanged(t); },
                          [this] { _handleFocusChanged(); }, _options.ask, this);
    _entry->setObjectName(QStringLiteral("pinConfirmEntry"));
    layout->addWidget(_entry);
    _errorLine = new ui::TextView(kPinEntryError, {}, this);
    _errorLine->setObjectName(QStringLiteral("pinConfirmError"));
    _errorLine->hide();
    layout->addWidget(_errorLine);
    _note = new ui::TextView(_options.note, {}, this);
    layout->addWidget(_note);
    // Gives the three texts their looks, so it has to follow their creation.
    setRatio(1.0);
}

void PINConfirm::setRatio(double r) {
    _title->setLook(pinTitleLook(this, r));
    _errorLine->setLook(pinErrorLook(this, r));
    _note->setLook(pinNoteLook(this, r));
}

void PINConfirm::dropFocus() { _entry->dropFocus(); }

void PINConfirm::_onPINInputChanged(const QString& text) {
    // Raised before the length test, so an incomplete text also outdates a running check. If 1234
    // is change 4 and deleting a digit is change 5, the answer for 4 is dropped.
    const int turn = ++_turn;
    _error = false;
    _errorLine->hide();
    if (text.size() != _options.pinLength) {
        _report(false);
        return;
    }
    QPointer<PINConfirm> self(this);
    _options.check(text).then(this, [self, turn](bool ok) {
        if (!self || turn != self->_turn) return;
        if (ok) {
            self->_entry->dropFocus();
        } else {
            self->_error = true;
            self->_errorLine->show();
        }
        self->_report(ok);
    });
}

void PINConfirm::_report(bool confirmed) {
    ++_answered;
    if (_options.onConfirmed) _options.onConfirmed(confirmed);
}

void PINConfirm::_handleFocusChanged() {
    const int focus = _entry->entryHasFocus() ? 1 : 0;
    // Repeated events with the same state are not passed on. _lastFocus starts at -1, which
    // matches neither state, so the first event gets through.
    if (focus == _lastFocus) return;
    _lastFocus = focus;
    if (_options.onFocusChanged) _options.onFocusChanged(focus);
}

}  // namespace korvane::settings

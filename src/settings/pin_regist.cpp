/*
 * Stacks two PIN entries with their texts in one column and keeps the error line, the host and the
 * focus report in step with them. An edit in either entry runs its own handler, which pairs the
 * new text with the other entry's current text, stores the verdict in _error, tells the host and
 * then calls _rebuild() to show or hide the error line. Focus changes of both entries go through
 * one shared handler.
 */
#include "settings/pin_regist.h"

#include "ui/pin_input.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QVBoxLayout>

namespace korvane::settings {

PINRegist::PINRegist(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("PINRegist"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    _title = new ui::TextView(_options.title, {}, this);
    _title->setObjectName(QStringLiteral("pinRegistTitle"));
    layout->addWidget(_title);
    _description = new ui::TextView(_options.description, {}, this);
    layout->addWidget(_description);
    auto focus = [this] { _handleFocusChanged(); };
    _first =
        new PinEntry([this](const QString& t) { onPinInputChanged(t); }, focus, _options.ask, this);
    _first->setObjectName(QStringLiteral("pinRegistFirst"));
    layout->addWidget(_first);
    _again = new ui::TextView(QStringLiteral("同じ番号をもう一度入力してください"), {}, this);
    layout->addWidget(_again);
    _second = new PinEntry([this](const QString& t) { onPinConfirmChaned(t); }, focus, _options.ask,
                           this);
    _second->setObjectName(QStringLiteral("pinRegistSecond"));
    layout->addWidget(_second);
    _errorLine = new ui::TextView(kPinEntryError, {}, this);
    _errorLine->setObjectName(QStringLiteral("pinRegistError"));
    layout->addWidget(_errorLine);
    setRatio(1.0);
    // _error is still false here, so the error line starts hidden.
    _rebuild();
}

void PINRegist::setRatio(double r) {
    _title->setLook(pinTitleLook(this, r));
    _description->setLook(pinNoteLook(this, r));
    _again->setLook(pinNoteLook(this, r));
    _errorLine->setLook(pinErrorLook(this, r));
}

bool PINRegist::checkPIN(const QString& first, const QString& second) const {
    return first.size() == _options.pinLength && second.size() == _options.pinLength &&
           first == second;
}

// Not the negation of checkPIN(): with a pinLength of 4, 1234 and 12 give false from both, while
// 1234 and 1235 give true here.
bool PINRegist::calcPINError(const QString& first, const QString& second) const {
    return first.size() == _options.pinLength && second.size() == _options.pinLength &&
           first != second;
}

void PINRegist::dropFocus() {
    _first->dropFocus();
    _second->dropFocus();
}

void PINRegist::onPinInputChanged(const QString& text) {
    const QString other = _second->text();
    _error = calcPINError(text, other);
    // Off the TV a full first entry gives up the focus and passes it on, except to a second entry
    // that is already full, as when the user goes back to correct the first.
    if (!ui::isTv() && text.size() == _options.pinLength) {
        _first->dropFocus();
        if (other.size() != _options.pinLength) _second->focusEntry();
    }
    if (_options.onPinChanged) {
        _options.onPinChanged(checkPIN(text, other) ? std::optional<QString>(text) : std::nullopt);
    }
    _rebuild();
}

void PINRegist::onPinConfirmChaned(const QString& text) {
    const QString first = _first->text();
    _error = calcPINError(first, text);
    if (!ui::isTv() && text.size() == _options.pinLength) _second->dropFocus();
    if (_options.onPinChanged) {
        _options.onPinChanged(checkPIN(first, text) ? std::optional<QString>(first) : std::nullopt);
    }
    _rebuild();
}

void PINRegist::_handleFocusChanged() {
    const int focus = _first->entryHasFocus() ? 1 : _second->entryHasFocus() ? 2 : 0;
    // Both entries report here, so an unchanged state is dropped. _lastFocus starts at -1, which
    // no state equals, so the first call is reported even when it is 0.
    if (focus == _lastFocus) return;
    _lastFocus = focus;
    if (_options.onFocusChanged) _options.onFocusChanged(focus);
}

void PINRegist::_rebuild() { _errorLine->setVisible(_error); }

}  // namespace korvane::settings

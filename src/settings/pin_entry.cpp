/*
 * Puts two different input widgets behind one interface. The constructor creates either the field
 * or the button, depending on the edition, and the other pointer stays null; the methods choose
 * their path by that. Text from the field's callback and from the dialog's answer in _ask both end
 * in _onChanged.
 */
#include "settings/pin_entry.h"

#include "app/themes.h"
#include "ui/common_button.h"
#include "ui/pin_input.h"
#include "ui/pin_wheel.h"
#include "ui/ui_env.h"

#include <QEvent>
#include <QVBoxLayout>

namespace korvane::settings {

PinEntry::PinEntry(std::function<void(const QString&)> onChanged,
                   std::function<void()> onFocusChanged, AskPin ask, QWidget* parent)
    : QWidget(parent),
      _onChanged(std::move(onChanged)),
      _onFocusChanged(std::move(onFocusChanged)),
      _askPin(ask ? std::move(ask) : AskPin([](QWidget* c) { return ui::showPinWheelDialog(c); })) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (ui::isTv()) {
        ui::CommonButtonOptions o;
        o.state = ui::CommonButtonState::normal;
        o.outlined = true;
        o.forcedOutlined = true;
        o.constraintMaxWidth = 480;
        _button = ui::commonButton(
            this, QStringLiteral("----"), [this] { _ask(); }, o);
        _button->setObjectName(QStringLiteral("pinEntryButton"));
        // Focus events go to the child widget and not to this one, so they are caught with an
        // event filter; the field gets the same.
        _button->installEventFilter(this);
        layout->addWidget(_button, 0, Qt::AlignLeft);
    } else {
        _field = new ui::PINInput(
            [this](const QString& t) {
                if (_onChanged) _onChanged(t);
            },
            this);
        _field->setObjectName(QStringLiteral("pinEntryField"));
        _field->installEventFilter(this);
        layout->addWidget(_field, 0, Qt::AlignLeft);
    }
}

QString PinEntry::text() const { return _field != nullptr ? _field->text() : _tvText; }

QString PinEntry::buttonLabel() const {
    return _tvText.isEmpty() ? QStringLiteral("----") : QStringLiteral("****");
}

bool PinEntry::entryHasFocus() const {
    const QWidget* w = _field != nullptr ? static_cast<QWidget*>(_field) : _button;
    return w != nullptr && w->hasFocus();
}

void PinEntry::dropFocus() {
    // The TV button is left alone and keeps its focus, so the remote does not lose its place.
    if (_field != nullptr && _field->hasFocus()) _field->clearFocus();
}

void PinEntry::focusEntry() {
    if (_field != nullptr) _field->setFocus(Qt::OtherFocusReason);
    if (_button != nullptr) _button->setFocus(Qt::OtherFocusReason);
}

bool PinEntry::eventFilter(QObject* watched, QEvent* e) {
    // The callback carries no value; the receiver asks entryHasFocus. The event is passed on, so
    // the widget still handles it.
    if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) && _onFocusChanged) {
        _onFocusChanged();
    }
    return QWidget::eventFilter(watched, e);
}

void PinEntry::_ask() {
    QPointer<PinEntry> self(this);
    _askPin(this).then(this, [self](const std::optional<QString>& text) {
        if (!self || !text) return;
        // Stored before the callback, so a host that calls text() from there gets the new PIN.
        self->_tvText = *text;
        self->_button->setLabel(self->buttonLabel());
        if (self->_onChanged) self->_onChanged(*text);
    });
}

// The scale applies on the TV edition: r = 1.5 gives a size of 39 there, while the desktop stays
// at 16.
ui::TextLook pinTitleLook(const QWidget* widget, double r) {
    const bool tv = ui::isTv();
    ui::TextLook look;
    look.color = ui::argb(0xFFECEDEE);
    look.font = ui::styleFont(ui::themeOf(widget).textTheme.bodyMedium, tv ? 26 * r : 16, 600);
    return look;
}

ui::TextLook pinNoteLook(const QWidget* widget, double r) {
    const bool tv = ui::isTv();
    ui::TextLook look;
    look.color = ui::argb(0xFFA2A4AA);
    look.lineHeight = 1.5;
    look.font = ui::styleFont(ui::themeOf(widget).textTheme.bodyMedium, tv ? 20 * r : 12, 400);
    return look;
}

// Starts from the note's look so that size and line height match it; colour and weight differ.
ui::TextLook pinErrorLook(const QWidget* widget, double r) {
    ui::TextLook look = pinNoteLook(widget, r);
    look.color = ui::themeOf(widget).colorScheme.error;
    look.font.setWeight(QFont::Medium);
    return look;
}

}  // namespace korvane::settings

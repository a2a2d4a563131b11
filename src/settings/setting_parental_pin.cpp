/*
 * Changes the PIN in two steps on one page: the current PIN is confirmed, then a new one is
 * entered and stored. _setMode moves between the steps by dropping the old blocks and building new
 * ones in the shared column. A right confirmation leads to the second step and a successful store
 * back to the first, while a failed store stays where it is. _refresh sets the button from
 * _newPin, _busy and the focus.
 */
#include "settings/setting_parental_pin.h"

#include "core/logger.h"
#include "playback/player_helpers.h"
#include "settings/pin_confirm.h"
#include "settings/pin_regist.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::settings {

SettingParentalPIN::SettingParentalPIN(SettingsEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("暗証番号の変更"), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("SettingParentalPIN"));
    auto* list = new ui::SettingList;
    setBody(list);
    _column = list->add(new QWidget);
    _layout = new QVBoxLayout(_column);
    _layout->setSpacing(24);
    list->addStretch();
    const bool tv = ui::isTv();
    followRatio([this, tv](double r) {
        // Kept because _setMode builds blocks later and has to give them the current ratio; this
        // callback reaches just the blocks that exist when it runs.
        _ratio = r;
        const int margin = qRound((tv ? 32 : 16) * r);
        _layout->setContentsMargins(margin, 0, margin, 0);
        if (_regist) _regist->setRatio(r);
        if (_confirm) _confirm->setRatio(r);
    });
    // Comes last because it needs _column and _layout.
    _setMode(PINSettingMode::pinConfirmation);
}

void SettingParentalPIN::_setMode(PINSettingMode mode) {
    _mode = mode;
    // The blocks are rebuilt for each mode, so an entry never carries over.
    for (QWidget* w : std::initializer_list<QWidget*>{_confirm, _regist, _button}) {
        if (w != nullptr) w->deleteLater();
    }
    _confirm = nullptr;
    _regist = nullptr;
    _button = nullptr;
    _newPin.reset();
    _buttonShown = true;
    QPointer<SettingParentalPIN> self(this);
    auto focus = [self](int f) {
        if (!self) return;
        self->_buttonShown = f == 0;
        self->_refresh();
    };
    if (mode == PINSettingMode::pinConfirmation) {
        PINConfirm::Options o;
        o.note = QStringLiteral("※暗証番号を忘れた場合は、アプリの初期化が必要になります。");
        o.onConfirmed = [self](bool ok) {
            // Turned after this answer, not inside it: the block that answers goes.
            if (self && ok) {
                QTimer::singleShot(0, self, [self] {
                    // The mode is tested again when the timer fires. If two right answers queue
                    // two timers, the first switches the page and the second does nothing, so it
                    // does not rebuild the new block and lose what was typed.
                    if (self && self->_mode == PINSettingMode::pinConfirmation)
                        self->_setMode(PINSettingMode::pinRegist);
                });
            }
        };
        o.onFocusChanged = focus;
        _confirm = new PINConfirm(std::move(o), _column);
        _confirm->setRatio(_ratio);
        _layout->addWidget(_confirm);
        if (ui::isTv()) _confirm->entry()->focusEntry();
    } else {
        PINRegist::Options o;
        o.title = QStringLiteral("新しい暗証番号の登録");
        o.onPinChanged = [self](const std::optional<QString>& pin) {
            if (!self) return;
            self->_newPin = pin;
            self->_refresh();
        };
        o.onFocusChanged = focus;
        _regist = new PINRegist(std::move(o), _column);
        _regist->setRatio(_ratio);
        _layout->addWidget(_regist);
        ui::SizedCommonButtonOptions bo;
        bo.isValid = false;
        _button = ui::sizedCommonButton(
            _column, QStringLiteral("登録する"),
            [self] {
                if (self) self->_registPIN();
            },
            bo);
        _button->setObjectName(QStringLiteral("registButton"));
        _layout->addWidget(_button, 0, Qt::AlignHCenter);
        _regist->first()->focusEntry();
    }
    _refresh();
}

void SettingParentalPIN::_refresh() {
    // The confirmation step has no button, so there is nothing to update.
    if (_button == nullptr) return;
    // On a TV the button stays visible whatever has the focus; elsewhere it hides while the focus
    // callback reports a value other than 0.
    _button->setVisible(_buttonShown || ui::isTv());
    _button->setValid(_newPin.has_value() && !_busy);
}

void SettingParentalPIN::mousePressEvent(QMouseEvent* e) {
    if (_regist) _regist->dropFocus();
    if (_confirm) _confirm->dropFocus();
    ui::SettingPageBase::mousePressEvent(e);
}

void SettingParentalPIN::_registPIN() {
    if (!_newPin || _busy) {
        Logger::e(QStringLiteral("[parental_lock_page] pin/level check fail"));
        _refresh();
        return;
    }
    _busy = true;
    _refresh();
    QPointer<SettingParentalPIN> self(this);
    ParentalLockHelper::instance().setParentalLockPIN(*_newPin).then(this, [self](bool ok) {
        if (!self) return;
        // Cleared before _setMode, which runs _refresh itself and reads this flag.
        self->_busy = false;
        ++self->_registrations;
        if (ok) self->_setMode(PINSettingMode::pinConfirmation);
        // After a failed store the block and _newPin are untouched, so this turns the button on
        // again for another try with the same PIN.
        self->_refresh();
        if (!self->isMounted()) return;
        (void)ui::dialogMessage1Text(self,
                                     ok ? QStringLiteral("暗証番号を変更しました")
                                        : QStringLiteral("暗証番号を保存できませんでした"),
                                     QString());
    });
}

}  // namespace korvane::settings

/*
 * Builds a page that chooses an age level and stores it, with either a new PIN or a check of the
 * kept one beside it. The mode is fixed in the constructor from hasPin, so just one of _regist and
 * _confirm exists. Callbacks from the level row and the PIN block write their result into a field
 * and call _refresh, which works out the row and the button again from those fields. A press goes
 * through _onRegistBtnPressed and ends in _registered, directly for a level change or after an
 * asynchronous registration guarded by _busy.
 */
#include "settings/setting_parental_lock.h"

#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "settings/pin_confirm.h"
#include "settings/pin_regist.h"
#include "settings/setting_parental_level.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {
const QString kLogTag = QStringLiteral("parental_lock_page");
}  // namespace

SettingParentalLock::SettingParentalLock(SettingsEnvPtr env, ParentalLevel level, bool hasPin,
                                         QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("年齢制限"), parent),
      _env(std::move(env)),
      _mode(hasPin ? SettingParenralLockMode::changeLevel
                   : SettingParenralLockMode::initialSetting),
      _selected(level),
      _saved(level) {
    setObjectName(QStringLiteral("SettingParentalLock"));
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    QPointer<SettingParentalLock> self(this);

    ui::SettingRowOptions ro;
    ro.bottomBorder = true;
    ro.filledBackground = true;
    ro.autoFocus = tv;
    _levelRow = list->add(new ui::SettingNextViewButton(QStringLiteral("制限する年齢"), {}, ro));
    _levelRow->setObjectName(QStringLiteral("parentalLevelRow"));
    list->addSpace(24);

    auto* column = list->add(new QWidget);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(24);
    // The PIN block reports a number: 0 sets _active, and another value clears it, which turns the
    // button off in _refresh.
    auto focus = [self](int f) {
        if (!self) return;
        self->_active = f == 0;
        self->_refresh();
    };
    if (_mode == SettingParenralLockMode::initialSetting) {
        PINRegist::Options o;
        o.title = QStringLiteral("暗証番号の登録");
        o.onPinChanged = [self](const std::optional<QString>& pin) {
            if (!self) return;
            self->_pin = pin;
            self->_refresh();
        };
        o.onFocusChanged = focus;
        _regist = new PINRegist(std::move(o), column);
        layout->addWidget(_regist);
    } else {
        PINConfirm::Options o;
        o.onConfirmed = [self](bool ok) {
            if (!self) return;
            self->_confirmed = ok;
            self->_refresh();
        };
        o.onFocusChanged = focus;
        _confirm = new PINConfirm(std::move(o), column);
        layout->addWidget(_confirm);
    }
    ui::SizedCommonButtonOptions bo;
    bo.isValid = false;
    _button = ui::sizedCommonButton(
        column, QStringLiteral("登録する"),
        [self] {
            if (self) self->_onRegistBtnPressed();
        },
        bo);
    _button->setObjectName(QStringLiteral("registButton"));
    layout->addWidget(_button, 0, Qt::AlignHCenter);
    list->addStretch();
    // Margins follow the ratio: at 1.5 a TV gets 48 and other devices 24. The PIN pointers are
    // tested because the mode builds just one of them.
    followRatio([this, layout, tv](double r) {
        const int margin = qRound((tv ? 32 : 16) * r);
        layout->setContentsMargins(margin, 0, margin, 0);
        if (_regist) _regist->setRatio(r);
        if (_confirm) _confirm->setRatio(r);
    });
    // _refresh uses _levelRow and _button without a null test, so the first call has to wait until
    // both exist.
    _refresh();
}

// Both modes need a chosen level. The first registration then needs just a PIN, so the level the
// page opened with is accepted. A change needs a confirmed PIN and a level that differs from
// _saved: choosing the saved level again gives false even with the right PIN.
bool SettingParentalLock::isValid() const {
    if (!_selected) return false;
    if (_mode == SettingParenralLockMode::initialSetting) return _pin.has_value();
    return _confirmed && *_selected != _saved;
}

void SettingParentalLock::_refresh() {
    const bool connected = isConnected(_env->scope->read(krConnectionStateProvider).value());
    _levelRow->setValueText(_selected ? parentalLevelLabel(*_selected) : QStringLiteral("未設定"));
    _levelRow->setRowEnabled(connected);
    ui::SettingNextView next;
    if (connected) {
        QPointer<SettingParentalLock> self(this);
        // Copied, so the sub-page opens with the choice as it stood at this refresh. onResult
        // refreshes again, which replaces the builder with one that holds the new choice.
        const std::optional<ParentalLevel> selected = _selected;
        next.pageBuilder = [selected] { return new SettingParentalLevel(selected); };
        // Leaving the list without a choice leaves no level selected.
        next.onResult = [self](const QVariant& result) {
            if (!self) return;
            self->_selected = SettingParentalLevel::levelOfResult(result);
            self->_refresh();
        };
    }
    // While disconnected this sets an empty view, which replaces a builder from an earlier
    // refresh.
    _levelRow->setNextView(std::move(next));
    // Focus and a running registration count here but not in isValid, so isValid can be true while
    // the button is off.
    _button->setValid(isValid() && _active && !_busy);
}

void SettingParentalLock::mousePressEvent(QMouseEvent* e) {
    if (_regist) _regist->dropFocus();
    if (_confirm) _confirm->dropFocus();
    ui::SettingPageBase::mousePressEvent(e);
}

void SettingParentalLock::_onRegistBtnPressed() {
    // Tested again at the press, because the button shows the state of the last _refresh. Past
    // this point _selected holds a value, and in the first mode _pin does too.
    if (!isValid() || _busy) {
        Logger::e(QStringLiteral("[%1] pin/level check fail").arg(kLogTag));
        _refresh();
        return;
    }
    const ParentalLevel level = *_selected;
    auto& lock = ParentalLockHelper::instance();
    if (_mode == SettingParenralLockMode::changeLevel) {
        lock.setParentalLoclLevel(level);
        _registered(true);
        return;
    }
    // Set before _refresh, so the button is already off when the call starts and a second press is
    // refused until the answer comes.
    _busy = true;
    _refresh();
    QPointer<SettingParentalLock> self(this);
    lock.registerLevelAndPin(level, *_pin).then(this, [self](bool ok) {
        if (!self) return;
        self->_busy = false;
        self->_registered(ok);
    });
}

void SettingParentalLock::_registered(bool ok) {
    // Counted before the mounted test, so an answer counts even when its message is not shown.
    ++_registrations;
    if (ok) _saved = *_selected;
    _refresh();
    if (!isMounted()) return;
    QString message;
    if (!ok) {
        message = QStringLiteral("暗証番号を保存できませんでした");
    } else if (_mode == SettingParenralLockMode::initialSetting) {
        message = QStringLiteral("年齢制限を登録しました");
    } else {
        message = QStringLiteral("年齢制限を変更しました");
    }
    (void)ui::dialogMessage1Text(this, message, QString());
}

}  // namespace korvane::settings

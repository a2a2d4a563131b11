/*
 * Turns the current tuner notice into widgets and reports the viewer's choices through the Hooks
 * callbacks. setNotice compares the incoming notice with the one on screen and calls _rebuild on a
 * difference; _rebuild discards the old children and creates the ones the error code, the edition
 * and picture-in-picture call for. PIN text runs from the entry widget through _onPinChanged to
 * confirmPin, whose answer comes back later into a guarded callback. The close button and the back
 * keys both end in onClose with a copy of the notice.
 */
#include "player/tuner_notice_box.h"

#include "app/focus/focus_node.h"
#include "app/my_app.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "host/credential_store.h"
#include "ui/common_button.h"
#include "ui/pin_input.h"
#include "ui/size_ratio.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane {

TunerNoticeBox::TunerNoticeBox(Hooks hooks, bool tvLike, QWidget* parent)
    : QWidget(parent), _hooks(std::move(hooks)), _tvLike(tvLike) {
    setObjectName(QStringLiteral("tunerNoticeBox"));
    setAttribute(Qt::WA_StyledBackground, false);
    _layout = new QVBoxLayout(this);
    _layout->setSpacing(24);
    // Both focus nodes live as long as the box; _rebuild attaches them to new widgets. Other
    // widgets can therefore refer to a node before its button exists.
    _mainNode = new FocusNode(QStringLiteral("_tunerStateMessageButtonNode"), this);
    _closeNode = new FocusNode(QStringLiteral("tunerStateMessageCloseNode"), this);
    hide();
}

bool TunerNoticeBox::shows(const TunerStateValue& notice) {
    return notice.error->code() != 0 && !notice.error->title().isEmpty();
}

QString TunerNoticeBox::titleText() const { return _title ? _title->text() : QString(); }

// A failed start shows its sub-code in place of the detail text. An empty result makes _rebuild
// leave the second label out.
QString TunerNoticeBox::secondLine() const {
    if (_notice.error->code() == kStartFailedCode) return _notice.error->subCodeString();
    return _notice.error->detail();
}

// Returns null in system picture-in-picture, where _rebuild creates neither entry nor button, so
// callers must check the result.
QWidget* TunerNoticeBox::focusTarget() const {
    if (_notice.error->code() == kParentalCode && _wheel) return _wheel;
    if (_notice.error->code() == kParentalCode && _pin) return _pin;
    if (_notice.error->code() == kNoPlayTimeCode && _plan) return _plan;
    return _close;
}

bool TunerNoticeBox::focusTargetHasFocus() const { return _mainNode->hasFocus(); }

void TunerNoticeBox::setInSystemPip(bool pip) {
    if (_pip == pip) return;
    _pip = pip;
    _rebuild();
}

void TunerNoticeBox::setNotice(const TunerStateValue& notice) {
    // The same notice arrives again with each layout pass of the screen. Rebuilding then would
    // destroy a half-typed PIN and lose the focus, so an unchanged notice keeps its widgets.
    const bool same = notice.error->code() == _notice.error->code() &&
                      notice.error->subCode() == _notice.error->subCode() &&
                      isVisible() == shows(notice);
    _notice = notice;
    if (!same) _rebuild();
}

void TunerNoticeBox::_rebuild() {
    // takeAt hands over the layout item, which is deleted here. Its widget waits for deleteLater,
    // because a rebuild can start inside the click handler of one of these very buttons.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The PIN widgets sit in a nested column and not directly in the layout. Asking twice for
    // deletion does no harm in Qt.
    for (QWidget* w :
         std::initializer_list<QWidget*>{_title, _detail, _pin, _wheel, _pinMessage, _plan, _close})
        if (w) w->deleteLater();
    // Deletion is deferred, so the pointers are cleared by hand; otherwise focusTarget() could
    // return a widget that is about to go.
    _title = nullptr;
    _detail = nullptr;
    _pin = nullptr;
    _wheel = nullptr;
    _pinMessage = nullptr;
    _plan = nullptr;
    _close = nullptr;
    if (!shows(_notice)) {
        hide();
        return;
    }
    const double ratio = _tvLike ? ui::sizeRatio(this) : 1.0;
    const int width = _tvLike ? static_cast<int>(960 * ratio) : (_pip ? 300 : 380);
    setFixedWidth(width);
    _layout->setContentsMargins(16, 32, 16, 28);
    const std::int64_t code = _notice.error->code();
    const ThemeData& theme = currentTheme(this);
    const QColor white = MyAppTheme::colorBTWhite(theme);

    _title = new QLabel(_notice.error->title(), this);
    _title->setObjectName(QStringLiteral("noticeTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    QFont f = font();
    f.setPixelSize(16);
    _title->setFont(f);
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(white.name()));
    _layout->addWidget(_title);
    if (!_pip && !secondLine().isEmpty()) {
        _detail = new QLabel(secondLine(), this);
        _detail->setObjectName(QStringLiteral("noticeDetail"));
        _detail->setAlignment(Qt::AlignCenter);
        _detail->setWordWrap(true);
        QFont d = font();
        d.setPixelSize(12);
        _detail->setFont(d);
        _detail->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        _layout->addWidget(_detail);
    }
    if (!_pip && code == kParentalCode) {
        auto* column = new QWidget(this);
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        if (_tvLike) {
            // The remote turns the wheels; "決定" hands over the complete PIN, and Down on it
            // goes to "キャンセル".
            ui::PinWheelWidget::Options o;
            o.onSubmit = [this](const QString& pin) { _onPinChanged(pin); };
            // The close button is created further down, so the wheel gets the node, which is
            // attached to that button later in this pass.
            o.below = _closeNode;
            _wheel = new ui::PinWheelWidget(std::move(o), column);
            _wheel->setObjectName(QStringLiteral("noticePinWheel"));
            // Focus given to the wheel goes on to its inner input, so focusTarget() can return the
            // wheel itself.
            _wheel->setFocusProxy(_wheel->input());
            v->addWidget(_wheel, 0, Qt::AlignHCenter);
        } else {
            _pin = new ui::PINInput([this](const QString& t) { _onPinChanged(t); }, column);
            _pin->setObjectName(QStringLiteral("noticePin"));
            v->addWidget(_pin, 0, Qt::AlignHCenter);
        }
        _pinMessage = new QLabel(QStringLiteral("暗証番号が正しくありません"), column);
        _pinMessage->setObjectName(QStringLiteral("noticePinError"));
        _pinMessage->setAlignment(Qt::AlignCenter);
        QFont e = font();
        e.setPixelSize(12);
        e.setWeight(QFont::Medium);
        _pinMessage->setFont(e);
        _pinMessage->setStyleSheet(
            QStringLiteral("color: %1;").arg(theme.colorScheme.error.name()));
        // The flag outlives the widgets: after a rebuild the message shows again until the next
        // PIN change clears it.
        _pinMessage->setVisible(_pinError);
        v->addWidget(_pinMessage);
        _layout->addWidget(column);
    }
    if (!_pip && code == kNoPlayTimeCode) {
        ui::CommonButtonOptions o;
        o.state = ui::CommonButtonState::prior;
        o.outlined = _tvLike;
        if (_tvLike) o.constraintMaxWidth = 480;
        _plan = ui::commonButton(
            this, QStringLiteral("プランの変更"),
            [this] {
                if (_hooks.onChangePlan) _hooks.onChangePlan();
            },
            o);
        _plan->setObjectName(QStringLiteral("noticePlan"));
        _layout->addWidget(_plan, 0, Qt::AlignHCenter);
    }
    if (!_pip) {
        ui::CommonButtonOptions o;
        o.state =
            code == kNoPlayTimeCode ? ui::CommonButtonState::cancel : ui::CommonButtonState::prior;
        o.outlined = _tvLike;
        if (_tvLike) o.constraintMaxWidth = 480;
        const QString label =
            code == kParentalCode ? QStringLiteral("キャンセル") : QStringLiteral("閉じる");
        _close = ui::commonButton(
            this, label,
            [this] {
                // Copied first, because onClose may lead to setNotice, which overwrites _notice
                // while the handler is still reading its argument.
                const TunerStateValue notice = _notice;
                if (_hooks.onClose) _hooks.onClose(notice);
            },
            o);
        _close->setObjectName(QStringLiteral("noticeClose"));
        _closeNode->attach(_close);
        _layout->addWidget(_close, 0, Qt::AlignHCenter);
    }
    // Must follow the creation of the children, since focusTarget() picks among them.
    _mainNode->attach(focusTarget());
    adjustSize();
    show();
    raise();
}

// Runs on edits of the text field and on the wheel's submit. "123" just hides the old error;
// "1234" also goes to confirmPin.
void TunerNoticeBox::_onPinChanged(const QString& text) {
    _pinError = false;
    if (_pinMessage) _pinMessage->setVisible(false);
    if (text.size() != 4 || !_hooks.confirmPin) return;
    // The answer can come after the box is gone, and a rebuild may have removed the message label
    // meanwhile, so both are checked when it arrives.
    QPointer<TunerNoticeBox> self(this);
    _hooks.confirmPin(text, [self](bool ok) {
        if (!self) return;
        if (ok) {
            if (self->_hooks.onPinConfirmed) self->_hooks.onPinConfirmed();
            return;
        }
        self->_pinError = true;
        if (self->_pinMessage) self->_pinMessage->setVisible(true);
    });
}

// False means there was nothing to close, and the caller passes the event on to QWidget.
bool TunerNoticeBox::_closeByBack() {
    if (!_close || !isVisible()) return false;
    const TunerStateValue notice = _notice;
    if (_hooks.onClose) _hooks.onClose(notice);
    return true;
}

void TunerNoticeBox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
        case Qt::Key_Backspace:
            // A held key closes one notice; its repeats do not run on into the next one.
            if (!e->isAutoRepeat() && _closeByBack()) {
                e->accept();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(e);
}

void TunerNoticeBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::BackButton && _closeByBack()) {
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void TunerNoticeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1E, 0x1E, 0x1E, 240));
}

}  // namespace korvane

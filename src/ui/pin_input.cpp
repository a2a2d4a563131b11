/*
 * Cleans whatever is entered into the PIN field and draws its look. Edits pass through the
 * validator, which rewrites them with formatEdit before textChanged goes out; that signal then
 * stores the text as _last, the old value for the next edit, and hands it to the callback.
 */
#include "ui/pin_input.h"

#include "ui/ui_env.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace korvane::ui {

namespace {
constexpr int kMaxLength = 4;
}

class PinValidator final : public QValidator {
  public:
    explicit PinValidator(PINInput* owner) : QValidator(owner), _owner(owner) {}
    // Rewrites the edit instead of rejecting it, so the result is always Acceptable, short and
    // empty entries included.
    State validate(QString& input, int& pos) const override {
        const QString cleaned = PINInput::formatEdit(_owner->_last, input);
        if (cleaned != input) {
            // Keep the caret where the user was, counted in what is left.
            const int removedBefore =
                static_cast<int>(input.left(pos).size()) -
                static_cast<int>(PINInput::formatEdit(QString(), input.left(pos)).size());
            input = cleaned;
            // With "1a2" and the caret at 3, one character was removed before it, so the caret
            // lands at 2.
            pos = std::clamp(pos - removedBefore, 0, static_cast<int>(input.size()));
        }
        return Acceptable;
    }

  private:
    PINInput* _owner;
};

QString PINInput::fullWidthToHalfWidthDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        // U+FF15 minus 0xFEE0 is U+0035, the ASCII 5.
        if (u >= 0xFF10 && u <= 0xFF19) c = QChar(static_cast<ushort>(u - 0xFEE0));
    }
    return out;
}

QString PINInput::formatEdit(const QString& oldText, const QString& newText) {
    const QString half = fullWidthToHalfWidthDigits(newText);
    QString digits;
    for (QChar c : half)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    if (digits.size() <= kMaxLength) return digits;
    // Already full: the edit is refused. Otherwise the first four are kept.
    if (oldText.size() == kMaxLength) return oldText;
    // Reached when a field not yet full gets too much: "12" turned into "123456" gives "1234".
    return digits.left(kMaxLength);
}

PINInput::PINInput(std::function<void(const QString&)> onChanged, QWidget* parent)
    : QLineEdit(parent), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("pinInput"));
    setFixedSize(200, 38);
    setAlignment(Qt::AlignCenter);
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                        Qt::ImhSensitiveData);
    setValidator(new PinValidator(this));
    // Spaced dots, so the number of digits typed reads at a glance.
    setFont(styleFont(themeOf(this).textTheme.bodyMedium, 16, 500, 6));
    setStyleSheet(
        QStringLiteral(
            "QLineEdit { background: transparent; color: #ECEDEE; border: 1px solid #A2A4AA;"
            " border-radius: 4px; padding: 0 8px; lineedit-password-character: 8226; }"
            "QLineEdit:focus { border: 2px solid %1; }")
            .arg(themeOf(this).colorScheme.primary.name()));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Set before the callback runs, so an edit made from inside it is compared with the
        // current text.
        _last = text;
        if (_onChanged) _onChanged(text);
    });
}

QFont PINInput::hintFont() const {
    // On a 1280-wide TV screen k is 1.33, which gives a size of about 18.7; at 1920 it is 28.
    const double k = isTv() ? (screenSizeOf(this).width() / 1920.0 * 2.0) : 1.0;
    return styleFont(themeOf(this).textTheme.bodyMedium, 14 * k, 500);
}

void PINInput::inputMethodEvent(QInputMethodEvent* e) {
    if (e->preeditString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    // A composition counts as typed: commit it now, so the field never holds half a word.
    QInputMethodEvent committed(QString(), {});
    // The event's own commit text comes first and its replacement range is kept, so text due to be
    // replaced still is.
    committed.setCommitString(e->commitString() + e->preeditString(), e->replacementStart(),
                              e->replacementLength());
    QLineEdit::inputMethodEvent(&committed);
    // The input method still holds the composition just committed; the reset makes it drop it, or
    // the text could arrive a second time.
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
}

void PINInput::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (!text().isEmpty()) return;
    QPainter p(this);
    p.setFont(hintFont());
    p.setPen(argb(0xFF7A7882));
    p.drawText(rect(), Qt::AlignCenter, hintText());
}

}  // namespace korvane::ui

/*
 * Puts a text field and the on-screen keyboard into a dialog panel and reports the result through
 * a callback. openTvTextEntry wraps the panel in a DialogOverlay with the focus on the keys; OK in
 * the field and the keyboard's done key both end in _accept, whose signal closes the overlay. The
 * callback runs from the overlay's closed signal, with the text if it was accepted and no value
 * otherwise. Up from the top row of keys and Down in the field pass the focus between the two.
 */
#include "ui/tv_text_entry.h"

#include "app/themes.h"
#include "ui/size_ratio.h"
#include "ui/tv_on_screen_keyboard.h"
#include "ui/ui_env.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

namespace {

// Design pixels at the TV edition's 1920-wide scale.
constexpr double kPadding = 48;
constexpr double kFieldHeight = 88;
constexpr double kFieldFontSize = 36;
constexpr double kFieldGap = 32;

// The field shows where the keys type also while the on-screen keyboard has the focus.
class EntryField final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        // With the focus, QLineEdit draws its own caret, and a second one would hide its blinking.
        if (hasFocus()) return;
        QPainter p(this);
        const QRect caret = cursorRect();
        const int w = std::max(2, font().pixelSize() / 16);
        p.fillRect(QRect(caret.center().x() - w / 2, caret.top(), w, caret.height()),
                   argb(0xFFECEDEE));
    }
};

// The pointer clears itself when the overlay is destroyed, so a deleted dialog counts as none
// open.
QPointer<DialogOverlay>& openEntry() {
    static QPointer<DialogOverlay> overlay;
    return overlay;
}

QString fieldStyle(const ThemeData& theme, double scale) {
    const auto px = [scale](double v) {
        // Small scales could round a width to nothing: 3 at scale 0.1 gives 0 and is raised to 1.
        return std::max(1, static_cast<int>(std::lround(v * scale)));
    };
    // The unfocused border has the background's colour, so it is invisible but keeps its width and
    // the text does not shift when the focus colours it.
    return QStringLiteral(
               "QLineEdit { background: #FF323336; color: #FFECEDEE; border: %1px solid "
               "#FF323336; border-radius: %2px; padding: 0 %3px; }"
               "QLineEdit:focus { border-color: %4; }")
        .arg(px(3))
        .arg(px(8))
        .arg(px(20))
        .arg(theme.colorScheme.primary.name(QColor::HexArgb));
}

}  // namespace

TvTextEntry::TvTextEntry(const QString& initial, QWidget* parent) : DialogPanel(parent) {
    setObjectName(QStringLiteral("tvTextEntry"));
    setCornerRadius(16);
    _field = new EntryField(initial, this);
    _field->setObjectName(QStringLiteral("tvTextEntryField"));
    _field->setCursorPosition(static_cast<int>(initial.size()));
    _field->installEventFilter(this);
    _keyboard = new TvOnScreenKeyboard(_field, this);
    connect(_keyboard, &TvOnScreenKeyboard::doneRequested, this, &TvTextEntry::_accept);
    connect(_keyboard, &TvOnScreenKeyboard::leaveUp, this,
            [this] { _field->setFocus(Qt::OtherFocusReason); });
    // Kana pages have two more rows than the others, so a page change alters the panel's height
    // and the overlay must place it again. The cast gives null while the panel has no overlay as
    // its parent.
    connect(_keyboard, &TvOnScreenKeyboard::pageChanged, this, [this] {
        _layout();
        if (auto* overlay = qobject_cast<DialogOverlay*>(parentWidget())) overlay->relayout();
    });
    // Needs both children to exist. It gives the panel a scale and a layout before a real screen
    // size is known.
    applyMetrics(QSize(1920, 1080));
}

QString TvTextEntry::text() const { return _field->text(); }

void TvTextEntry::_accept() {
    if (_accepted) return;
    // Set before the signal, so code that runs during the emit already finds the entry accepted. A
    // second OK stops at the check above.
    _accepted = true;
    emit accepted();
}

double TvTextEntry::panelWidth(QSize) const {
    return _keyboard->sizeHint().width() + 2 * kPadding * _scale;
}

void TvTextEntry::applyMetrics(QSize screen) {
    // The TV edition's scale, smaller still where the window is narrower than the panel.
    const double designWidth = TvOnScreenKeyboard::kColumns * 104.0 +
                               (TvOnScreenKeyboard::kColumns - 1) * 8.0 + 2 * kPadding;
    // designWidth comes to 1320. A window 960 wide gives 902.4 / 1320, about 0.68; one 1920 wide
    // gives 1.37, so outside the TV edition the scale stays 1.
    const double fit = screen.width() * 0.94 / designWidth;
    _scale = std::min(isTv() ? sizeRatio(screen.width()) : 1.0, fit);
    setCornerRadius(16 * _scale);
    // Must precede _layout(), which reads the keyboard's sizeHint().
    _keyboard->setScale(_scale);
    QFont f = styleFont(themeOf(this).textTheme.bodyLarge, kFieldFontSize * _scale, 500);
    _field->setFont(f);
    _field->setStyleSheet(fieldStyle(themeOf(this), _scale));
    _layout();
}

// Adds up the same parts that _layout() places, whatever width is asked for: at scale 1 a kana
// page needs 216 + 448 = 664. A change to one belongs in the other.
int TvTextEntry::heightForWidth(int) const {
    return static_cast<int>(std::lround((2 * kPadding + kFieldHeight + kFieldGap) * _scale)) +
           _keyboard->sizeHint().height();
}

void TvTextEntry::_layout() {
    const int pad = static_cast<int>(std::lround(kPadding * _scale));
    const int innerW = std::max(0, width() - 2 * pad);
    const int fieldH = static_cast<int>(std::lround(kFieldHeight * _scale));
    _field->setGeometry(pad, pad, innerW, fieldH);
    const int top = pad + fieldH + static_cast<int>(std::lround(kFieldGap * _scale));
    _keyboard->setGeometry(pad, top, innerW, _keyboard->sizeHint().height());
}

void TvTextEntry::resizeEvent(QResizeEvent* e) {
    DialogPanel::resizeEvent(e);
    _layout();
}

bool TvTextEntry::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _field && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Select:
                _accept();
                // Returning true keeps the key from the line edit.
                return true;
            case Qt::Key_Down:
                _keyboard->setFocus(Qt::OtherFocusReason);
                return true;
            default:
                break;
        }
    }
    return DialogPanel::eventFilter(watched, e);
}

bool openTvTextEntry(QWidget* context, const QString& initial, TvTextEntryDone done) {
    // An overlay that is already closing does not block a new entry. When this returns false, done
    // is never called.
    if (context == nullptr || (openEntry() && !openEntry()->isClosing())) return false;
    auto* entry = new TvTextEntry(initial);
    auto* overlay = new DialogOverlay(context, entry);
    overlay->setObjectName(QStringLiteral("tvTextEntryDialog"));
    overlay->setInitialFocus(entry->keyboard());
    openEntry() = overlay;
    QObject::connect(entry, &TvTextEntry::accepted, overlay, &DialogOverlay::close);
    QPointer<TvTextEntry> guard(entry);
    QObject::connect(overlay, &DialogOverlay::closed, [guard, done = std::move(done)] {
        // Stays without a value on a cancel or when the entry is already destroyed; an accepted
        // empty text is still a value.
        std::optional<QString> result;
        if (guard && guard->isAccepted()) result = guard->text();
        if (done) done(result);
    });
    // Opened last, with the focus target and the connections already in place.
    overlay->open();
    return true;
}

TvTextEntry* openTvTextEntryOf(const QWidget* widget) {
    for (DialogOverlay* d : openDialogs(widget)) {
        if (auto* entry = qobject_cast<TvTextEntry*>(d->panel())) return entry;
    }
    return nullptr;
}

}  // namespace korvane::ui

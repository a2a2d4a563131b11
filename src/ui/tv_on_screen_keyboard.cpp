/*
 * Lays out, draws and operates a grid of keys that edits a separate QLineEdit while the keyboard
 * itself holds the focus. keysOf builds a flat key list for a page and the highlight is an index
 * into it; painting, arrow moves and mouse hits all work from that list. OK and mouse clicks both
 * go through pressCurrent to _press, which edits the field, switches the page or emits
 * doneRequested. The field is held by a QPointer, so edits turn into no-ops once it is destroyed.
 */
#include "ui/tv_on_screen_keyboard.h"

#include "app/focus/directional_focus.h"
#include "app/themes.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

namespace {

// Design pixels at the TV edition's 1920-wide scale.
constexpr double kKeyWidth = 104;
constexpr double kKeyHeight = 68;
// TvTextEntry::applyMetrics repeats this gap and the key width of 104 as literals to fit its
// panel, so they have to change together.
constexpr double kGap = 8;
constexpr double kFontSize = 30;
constexpr double kLabelFontSize = 24;

// Hiragana; the katakana page is the same table a block higher.
const QStringList kKanaRows = {
    QStringLiteral("あかさたなはまやらわ"),   QStringLiteral("いきしちにひみゆりを"),
    QStringLiteral("うくすつぬふむよるん"),   QStringLiteral("えけせてねへめーれ、？"),
    QStringLiteral("おこそとのほも・ろ。！"),
};
// These rows, like the digit rows, fill all 11 columns. A longer row would run past the right
// edge, because keyRect divides the width by kColumns.
const QStringList kLetterRows = {
    QStringLiteral("abcdefghijk"),
    QStringLiteral("lmnopqrstuv"),
    QStringLiteral("wxyz.,-_@/'"),
};
const QStringList kDigitRows = {
    QStringLiteral("1234567890-"),
    QStringLiteral("!?#$%&*()+="),
    QStringLiteral("/:;@.,_~'\"^"),
};

// The tables work in pairs by index, so both strings of a pair need the same length and order. は
// to ほ must also stay together, at 15 to 19 here, because the toggles cut the matching ば to ぼ out
// of kVoiced by that position.
const QString kPlain = QStringLiteral("かきくけこさしすせそたちつてとはひふへほう");
const QString kVoiced = QStringLiteral("がぎぐげござじずぜぞだぢづでどばびぶべぼゔ");
const QString kSemiPlain = QStringLiteral("はひふへほ");
const QString kSemiVoiced = QStringLiteral("ぱぴぷぺぽ");
const QString kBig = QStringLiteral("あいうえおつやゆよわ");
const QString kSmall = QStringLiteral("ぁぃぅぇぉっゃゅょゎ");

// Katakana in this range sit exactly 0x60 above their hiragana: カ is 0x30AB and か is 0x304B. The ー
// and ・ keys lie outside it and stay the same on both kana pages.
bool isKatakana(QChar c) { return c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6; }
QChar toHiragana(QChar c) { return isKatakana(c) ? QChar(c.unicode() - 0x60) : c; }
QChar toKatakana(QChar c) {
    return c.unicode() >= 0x3041 && c.unicode() <= 0x3096 ? QChar(c.unicode() + 0x60) : c;
}
QString toKatakana(const QString& s) {
    QString out = s;
    for (QChar& c : out) c = toKatakana(c);
    return out;
}

// `c` looked up in `from` becomes the character at the same place in `to`; kana of either
// script keep their script.
QChar swapIn(QChar c, const QString& from, const QString& to, bool* found) {
    // The script is noted before the lookup folds c to hiragana, since the tables hold hiragana
    // only. カ is found as か at index 0, gives が, and goes back out as ガ.
    const bool kata = isKatakana(c);
    const qsizetype i = from.indexOf(toHiragana(c));
    *found = i >= 0;
    if (i < 0) return c;
    return kata ? toKatakana(to.at(i)) : to.at(i);
}

KeyboardKey characterKey(const QString& text, int row, int column) {
    KeyboardKey k;
    k.label = text;
    k.text = text;
    k.row = row;
    k.column = column;
    return k;
}

}  // namespace

TvOnScreenKeyboard::TvOnScreenKeyboard(QLineEdit* target, QWidget* parent)
    : QWidget(parent), _target(target) {
    setObjectName(QStringLiteral("tvOnScreenKeyboard"));
    setFocusPolicy(Qt::StrongFocus);
    // With this set, the input method treats the keyboard as a text widget; inputMethodEvent and
    // inputMethodQuery then act for the field.
    setAttribute(Qt::WA_InputMethodEnabled);
    // The arrows move over the keys; the shell's directional focus leaves them alone.
    setProperty(focus::kHandlesArrowKeysProperty, true);
    setProperty(focus::kHandlesLeftKeyProperty, true);
    // currentKey() indexes the list without a check, so it must be filled from the start. keysOf
    // gives at least the bottom row for any page.
    _keys = keysOf(_page, _capitals);
}

// The order of the result matters: row by row, left to right, with the bottom row last.
// _moveHorizontally takes the neighbour at the next index, and rowCount() reads the row of the
// last key.
QList<KeyboardKey> TvOnScreenKeyboard::keysOf(KeyboardPage page, bool capitals) {
    QList<KeyboardKey> keys;
    QStringList rows;
    switch (page) {
        case KeyboardPage::hiragana:
            rows = kKanaRows;
            break;
        case KeyboardPage::katakana:
            for (const QString& r : kKanaRows) rows << toKatakana(r);
            break;
        case KeyboardPage::letters:
            for (const QString& r : kLetterRows) rows << (capitals ? r.toUpper() : r);
            break;
        case KeyboardPage::digits:
            rows = kDigitRows;
            break;
    }
    const bool kana = page == KeyboardPage::hiragana || page == KeyboardPage::katakana;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) keys << characterKey(rows[r].mid(c, 1), r, c);
        // The kana pages end their first three rows with the marks that change the last kana.
        if (kana && r < 3) {
            KeyboardKey k;
            k.label = r == 0   ? QStringLiteral("゛")
                      : r == 1 ? QStringLiteral("゜")
                               : QStringLiteral("小");
            k.action = r == 0   ? KeyboardKey::Action::voiced
                       : r == 1 ? KeyboardKey::Action::semiVoiced
                                : KeyboardKey::Action::small;
            k.row = r;
            // The first three kana rows hold ten characters, so the mark lands in column 10, the
            // last one. The two rows below already have eleven.
            k.column = static_cast<int>(rows[r].size());
            keys << k;
        }
    }
    const int bottom = static_cast<int>(rows.size());
    struct Fixed {
        const char* label;
        KeyboardKey::Action action;
        KeyboardPage page;
        int span;
    };
    // The spans add up to the 11 columns: five keys of 1 and three of 2. The page value counts
    // only for keys whose action is page.
    const Fixed fixed[] = {
        {"かな", KeyboardKey::Action::page, KeyboardPage::hiragana, 1},
        {"カナ", KeyboardKey::Action::page, KeyboardPage::katakana, 1},
        {"英字", KeyboardKey::Action::page, KeyboardPage::letters, 1},
        {"数字", KeyboardKey::Action::page, KeyboardPage::digits, 1},
        {"A/a", KeyboardKey::Action::shift, KeyboardPage::letters, 1},
        {"空白", KeyboardKey::Action::space, page, 2},
        {"削除", KeyboardKey::Action::erase, page, 2},
        {"決定", KeyboardKey::Action::done, page, 2},
    };
    int column = 0;
    for (const Fixed& f : fixed) {
        KeyboardKey k;
        k.label = QString::fromUtf8(f.label);
        k.action = f.action;
        k.page = f.page;
        k.row = bottom;
        k.column = column;
        k.span = f.span;
        column += f.span;
        keys << k;
    }
    return keys;
}

// は becomes ば, ば goes back to は, and ぱ changes straight to ば. A character in none of the tables
// comes back unchanged, because swapIn returns its argument on a miss.
QChar TvOnScreenKeyboard::toggledVoiced(QChar c) {
    bool found = false;
    QChar out = swapIn(c, kPlain, kVoiced, &found);
    if (!found) out = swapIn(c, kVoiced, kPlain, &found);
    // The cut part of kVoiced starts at ば, so ぱ at index 0 meets ば at index 0. The ゔ left at its
    // end is never reached, as kSemiVoiced has only five entries.
    if (!found) out = swapIn(c, kSemiVoiced, kVoiced.mid(kPlain.indexOf(kSemiPlain)), &found);
    return out;
}

QChar TvOnScreenKeyboard::toggledSemiVoiced(QChar c) {
    bool found = false;
    QChar out = swapIn(c, kSemiPlain, kSemiVoiced, &found);
    if (!found) out = swapIn(c, kSemiVoiced, kSemiPlain, &found);
    // The length of 5 is needed here: with ゔ still in the searched string, it would be found at
    // index 5, past the end of kSemiVoiced.
    if (!found) out = swapIn(c, kVoiced.mid(kPlain.indexOf(kSemiPlain), 5), kSemiVoiced, &found);
    return out;
}

QChar TvOnScreenKeyboard::toggledSmall(QChar c) {
    bool found = false;
    QChar out = swapIn(c, kBig, kSmall, &found);
    if (!found) out = swapIn(c, kSmall, kBig, &found);
    return out;
}

int TvOnScreenKeyboard::rowCount() const { return _keys.isEmpty() ? 0 : _keys.last().row + 1; }

void TvOnScreenKeyboard::setPage(KeyboardPage page) {
    if (page == _page) return;
    const KeyboardKey current = currentKey();
    // The bottom row is 5 on the kana pages and 3 on the others, so it has to be recognised while
    // the old keys are still in place.
    const bool onBottom = current.row == rowCount() - 1;
    _page = page;
    // The bottom row is the same on every page: the highlight stays on its key there.
    _rebuild(onBottom ? keysOf(page, _capitals).last().row : current.row, current.column);
    emit pageChanged(page);
}

void TvOnScreenKeyboard::_rebuild(int keepRow, int keepColumn) {
    _keys = keysOf(_page, _capitals);
    // A kana page has more rows than the letters: row 4 there becomes row 3 here. Without the
    // clamp highlight() would find no key and leave _current as an index into the old, longer
    // list.
    highlight(std::min(keepRow, rowCount() - 1), keepColumn);
    // The number of rows may have changed, and sizeHint() depends on it.
    updateGeometry();
    update();
}

void TvOnScreenKeyboard::highlight(int row, int column) {
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < _keys.size(); ++i) {
        const KeyboardKey& k = _keys[i];
        if (k.row != row) continue;
        // Zero anywhere inside the key's span, otherwise the columns to its nearer end. 決定 covers
        // columns 9 and 10, so column 10 counts as a direct hit. On a tie the key further left
        // wins.
        const int distance = column < k.column             ? k.column - column
                             : column >= k.column + k.span ? column - (k.column + k.span - 1)
                                                           : 0;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // A row with no keys leaves the highlight where it was.
    if (best < 0) return;
    _current = best;
    _wantedColumn = column;
    update();
}

void TvOnScreenKeyboard::_moveHorizontally(int step) {
    const KeyboardKey& k = currentKey();
    const int next = _current + step;
    // The next index may belong to another row, as after the last key of row 0. The highlight
    // stops there instead of wrapping.
    if (next < 0 || next >= _keys.size() || _keys[next].row != k.row) return;
    _current = next;
    _wantedColumn = _keys[next].column;
    update();
}

void TvOnScreenKeyboard::_moveVertically(int step) {
    const int row = currentKey().row + step;
    // The highlight stays on its key, so coming back from the field finds it there.
    if (row < 0) {
        emit leaveUp();
        return;
    }
    if (row >= rowCount()) return;
    const int wanted = _wantedColumn;
    // Passing the wanted column, not the key's own, brings the highlight back to where it came
    // from: down from column 6 onto 空白, which starts at 5, then up again lands on column 6.
    highlight(row, wanted);
    _wantedColumn = wanted;
}

void TvOnScreenKeyboard::pressCurrent() { _press(currentKey()); }

void TvOnScreenKeyboard::_replaceBeforeCursor(QChar (*toggle)(QChar)) {
    if (!_target) return;
    const int cursor = _target->cursorPosition();
    if (cursor <= 0) return;
    const QString text = _target->text();
    const QChar changed = toggle(text.at(cursor - 1));
    // Skipping setText() for an unchanged character matters because it would clear the field's
    // selection and undo history.
    if (changed == text.at(cursor - 1)) return;
    _target->setText(text.left(cursor - 1) + changed + text.mid(cursor));
    // setText() leaves the cursor at the end. One character replaced one, so the old position
    // still fits.
    _target->setCursorPosition(cursor);
}

// key refers into _keys, so it must not be read once setPage() or _rebuild() has replaced that
// list.
void TvOnScreenKeyboard::_press(const KeyboardKey& key) {
    switch (key.action) {
        case KeyboardKey::Action::character:
            if (_target) _target->insert(key.text);
            break;
        case KeyboardKey::Action::space:
            if (_target) _target->insert(QStringLiteral(" "));
            break;
        case KeyboardKey::Action::erase:
            if (_target) _target->backspace();
            break;
        case KeyboardKey::Action::voiced:
            _replaceBeforeCursor(&toggledVoiced);
            break;
        case KeyboardKey::Action::semiVoiced:
            _replaceBeforeCursor(&toggledSemiVoiced);
            break;
        case KeyboardKey::Action::small:
            _replaceBeforeCursor(&toggledSmall);
            break;
        case KeyboardKey::Action::page:
            setPage(key.page);
            break;
        case KeyboardKey::Action::shift: {
            const KeyboardKey current = currentKey();
            _capitals = !_capitals;
            // _capitals is flipped first because keysOf reads it in both branches. setPage()
            // returns early for the page already shown, so on the letters page the new case needs
            // its own rebuild.
            if (_page != KeyboardPage::letters) {
                setPage(KeyboardPage::letters);
            } else {
                _rebuild(current.row, current.column);
            }
            break;
        }
        case KeyboardKey::Action::done:
            emit doneRequested();
            break;
    }
}

void TvOnScreenKeyboard::setScale(double scale) {
    _scale = scale;
    updateGeometry();
    update();
}

QSize TvOnScreenKeyboard::sizeHint() const {
    // At scale 1 the width is 1224, and the height is 448 for the six rows of a kana page or 296
    // for the four rows of the others.
    const double w = kColumns * kKeyWidth + (kColumns - 1) * kGap;
    const double h = rowCount() * kKeyHeight + (rowCount() - 1) * kGap;
    return {static_cast<int>(std::ceil(w * _scale)), static_cast<int>(std::ceil(h * _scale))};
}

QRectF TvOnScreenKeyboard::keyRect(const KeyboardKey& key) const {
    const double gap = kGap * _scale;
    // Column width comes from the widget's real width, so the keys fill whatever the layout gives,
    // while the height follows the scale alone. A wide key also covers the gaps between its
    // columns.
    const double cw = (width() - (kColumns - 1) * gap) / kColumns;
    const double kh = kKeyHeight * _scale;
    return {key.column * (cw + gap), key.row * (kh + gap), key.span * cw + (key.span - 1) * gap,
            kh};
}

void TvOnScreenKeyboard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = themeOf(this);
    const bool focused = hasFocus();
    QFont chars = styleFont(theme.textTheme.bodyLarge, kFontSize * _scale, 500);
    QFont labels = styleFont(theme.textTheme.bodyMedium, kLabelFontSize * _scale, 500);
    // The voicing marks are small glyphs: drawn larger so they read from the sofa.
    QFont marks = styleFont(theme.textTheme.bodyLarge, kFontSize * 1.6 * _scale, 500);
    const double radius = 8 * _scale;
    for (int i = 0; i < _keys.size(); ++i) {
        const KeyboardKey& k = _keys[i];
        const QRectF r = keyRect(k);
        const bool current = i == _current;
        const bool function = k.action != KeyboardKey::Action::character;
        QColor fill = function ? argb(0xFF26272B) : argb(0xFF3A3B40);
        QColor ink = argb(0xFFECEDEE);
        if (k.action == KeyboardKey::Action::page && k.page == _page)
            ink = theme.colorScheme.primary;
        if (k.action == KeyboardKey::Action::shift && _capitals) ink = theme.colorScheme.primary;
        // Set last, so it overrides the colour that marks the shown page or active capitals.
        if (current && focused) {
            fill = MyAppTheme::cmnColorAtvButtonAFocusedFill();
            ink = MyAppTheme::cmnColorTextIconBlack();
        }
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, fill);
        // Without the focus the highlight is only outlined, which still shows where the keys will
        // resume.
        if (current && !focused) {
            p.setPen(QPen(argb(0xFFECEDEE), 2 * _scale));
            p.drawPath(path);
        }
        p.setPen(ink);
        const bool mark =
            k.action == KeyboardKey::Action::voiced || k.action == KeyboardKey::Action::semiVoiced;
        p.setFont(mark ? marks : function ? labels : chars);
        if (mark) {
            // The marks sit high in their glyph box: centre their ink instead.
            QPainterPath glyph;
            glyph.addText(QPointF(0, 0), marks, k.label);
            p.fillPath(glyph.translated(r.center() - glyph.boundingRect().center()), ink);
        } else {
            p.drawText(r, Qt::AlignCenter, k.label);
        }
    }
}

void TvOnScreenKeyboard::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
            _moveHorizontally(-1);
            break;
        case Qt::Key_Right:
            _moveHorizontally(1);
            break;
        case Qt::Key_Up:
            _moveVertically(-1);
            break;
        case Qt::Key_Down:
            _moveVertically(1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            pressCurrent();
            break;
        case Qt::Key_Backspace:
            if (_target) _target->backspace();
            break;
        case Qt::Key_Delete:
            if (_target) _target->del();
            break;
        case Qt::Key_Escape:
        case Qt::Key_Back:
            // Back is the entry's: it goes on to the dialog around the keyboard.
            e->ignore();
            // Returns before the accept() at the end, which would keep the key from the dialog.
            return;
        default:
            // A real keyboard's typing goes into the field.
            if (_target && !e->text().isEmpty() && e->text().at(0).isPrint()) {
                // The field gets a copy; the original is accepted below whatever the field does
                // with it.
                QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(),
                               static_cast<ushort>(e->count()));
                QApplication::sendEvent(_target, &copy);
                break;
            }
            QWidget::keyPressEvent(e);
            return;
    }
    e->accept();
}

void TvOnScreenKeyboard::inputMethodEvent(QInputMethodEvent* e) {
    // The input method composes in the field, which shows the text being composed.
    if (_target) QApplication::sendEvent(_target, e);
}

QVariant TvOnScreenKeyboard::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (!_target) return QWidget::inputMethodQuery(query);
    const QVariant v = _target->inputMethodQuery(query);
    // The candidate window goes under the field's cursor.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        const QRect r = v.toRect();
        // The field answers in its own coordinates, but the input method expects those of the
        // focused widget. mapTo and mapFrom need an ancestor, so the point goes through the
        // window, which both widgets must share.
        return QRect(mapFrom(_target->window(), _target->mapTo(_target->window(), r.topLeft())),
                     r.size());
    }
    return v;
}

void TvOnScreenKeyboard::mousePressEvent(QMouseEvent* e) {
    for (int i = 0; i < _keys.size(); ++i) {
        if (!keyRect(_keys[i]).contains(e->position())) continue;
        _current = i;
        // Vertical moves after a click then start from the clicked key's column.
        _wantedColumn = _keys[i].column;
        setFocus(Qt::MouseFocusReason);
        update();
        // The press may replace _keys, so the loop has to end right after it.
        pressCurrent();
        break;
    }
    e->accept();
}

bool TvOnScreenKeyboard::event(QEvent* e) {
    // The highlight is drawn differently with and without the focus.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) update();
    return QWidget::event(e);
}

}  // namespace korvane::ui

#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace korvane::ui {

// The character pages of the on-screen keyboard.
enum class KeyboardPage { hiragana, katakana, letters, digits };

// One key: where it sits on the page's grid of 11 columns and what it does.
struct KeyboardKey {
    enum class Action {
        character,   // types `text`
        voiced,      // ゛: the kana before the cursor gets (or loses) its voicing mark
        semiVoiced,  // ゜: the same with the semi-voicing mark
        small,       // 小: the kana before the cursor becomes small (or big again)
        page,        // shows `page`
        shift,       // capitals on or off (shows the letters)
        space,
        erase,  // deletes the character before the cursor
        done,   // ends the entry with the text
    };
    QString label;
    Action action = Action::character;
    QString text;
    KeyboardPage page = KeyboardPage::hiragana;
    int row = 0;
    int column = 0;
    int span = 1;
};

// The on-screen keyboard of the TV edition's text entry, driven by a remote: the arrows move
// the highlight over the keys, OK (Return, Enter, Select) presses the highlighted key. It
// types into its target field; keys of a real keyboard and input-method text that reach it
// go to the field as well, so a keyboard and an input method work while it has the focus.
// Up from its top row hands the focus to the field (`leaveUp`).
class TvOnScreenKeyboard final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 11;

    explicit TvOnScreenKeyboard(QLineEdit* target, QWidget* parent = nullptr);

    // The keys of a page, the bottom row of page, space, delete and OK keys included.
    [[nodiscard]] static QList<KeyboardKey> keysOf(KeyboardPage page, bool capitals = false);
    // Voicing and size changes of one kana; the character itself when it has none.
    [[nodiscard]] static QChar toggledVoiced(QChar c);
    [[nodiscard]] static QChar toggledSemiVoiced(QChar c);
    [[nodiscard]] static QChar toggledSmall(QChar c);

    [[nodiscard]] KeyboardPage page() const { return _page; }
    void setPage(KeyboardPage page);
    [[nodiscard]] bool capitals() const { return _capitals; }
    [[nodiscard]] const QList<KeyboardKey>& keys() const { return _keys; }
    [[nodiscard]] int rowCount() const;
    // The highlighted key.
    [[nodiscard]] const KeyboardKey& currentKey() const { return _keys.at(_current); }
    // Presses the highlighted key (what OK does).
    void pressCurrent();
    // Moves the highlight onto the key at `row` that covers `column` (the nearest one).
    void highlight(int row, int column);

    // Sizes for the TV edition's scale (keys, gaps, fonts).
    void setScale(double scale);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QRectF keyRect(const KeyboardKey& key) const;

    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  signals:
    void doneRequested();
    void leaveUp();
    void pageChanged(KeyboardPage page);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void _rebuild(int keepRow, int keepColumn);
    void _press(const KeyboardKey& key);
    void _moveHorizontally(int step);
    void _moveVertically(int step);
    void _replaceBeforeCursor(QChar (*toggle)(QChar));

    QPointer<QLineEdit> _target;
    KeyboardPage _page = KeyboardPage::hiragana;
    bool _capitals = false;
    QList<KeyboardKey> _keys;
    int _current = 0;
    // The column the highlight keeps while it moves up and down through rows of wide keys.
    int _wantedColumn = 0;
    double _scale = 1.0;
};

}  // namespace korvane::ui

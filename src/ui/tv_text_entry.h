#pragma once

#include "ui/dialog_overlay.h"

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace korvane::ui {

class TvOnScreenKeyboard;

// The TV edition's text entry: a modal panel over the window with the text field (a
// keyboard and the input method type into it) and the on-screen keyboard a remote drives.
// OK on the field or the keyboard's "決定" ends it with the text; Back ends it with none.
class TvTextEntry final : public DialogPanel {
    Q_OBJECT
  public:
    explicit TvTextEntry(const QString& initial, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return _field; }
    [[nodiscard]] TvOnScreenKeyboard* keyboard() const { return _keyboard; }
    [[nodiscard]] QString text() const;
    // Set once OK ended the entry.
    [[nodiscard]] bool isAccepted() const { return _accepted; }

    [[nodiscard]] double panelWidth(QSize screen) const override;
    void applyMetrics(QSize screen) override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

  signals:
    void accepted();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _accept();
    void _layout();

    QLineEdit* _field;
    TvOnScreenKeyboard* _keyboard;
    double _scale = 1.0;
    bool _accepted = false;
};

using TvTextEntryDone = std::function<void(std::optional<QString>)>;

// Opens the entry over the window that holds `context`, with `initial` in the field and the
// focus on the on-screen keyboard. `done` runs once: with the text on OK, with none on Back
// or when the window goes first. One at a time: while one is open nothing opens, `done` is
// not called and false comes back.
bool openTvTextEntry(QWidget* context, const QString& initial, TvTextEntryDone done);

// The entry open over the window that holds `widget`, or null.
[[nodiscard]] TvTextEntry* openTvTextEntryOf(const QWidget* widget);

}  // namespace korvane::ui

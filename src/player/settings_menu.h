#pragma once

// The player's settings menu (a row of entries, each a setting and its value) and the
// action sheets its entries open (one row per choice, the chosen one checked), with the
// arrow-key moves between entries and between rows.

#include "player/controls_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace korvane {

// One row of a sheet, 56 px high; while focused its colours are swapped.
class FocusListTile final : public QWidget {
    Q_OBJECT
  public:
    FocusListTile(const QString& title, bool checked, std::function<void()> onTap,
                  QWidget* parent = nullptr);
    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] bool isChecked() const { return _checked; }
    [[nodiscard]] bool isFocused() const { return _focused; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 56}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    QString _title;
    bool _checked;
    std::function<void()> _onTap;
    bool _focused = false;
};

// A modal bottom sheet over the window that holds `context`: a barrier that closes it on a
// tap, a dark panel with rounded top corners at the bottom, a header, the rows.
class ActionSheet final : public QWidget {
    Q_OBJECT
  public:
    struct Row {
        QString label;
        bool checked = false;
    };
    struct Options {
        QString title;
        double headerHeight = 41.4;
        QList<Row> rows;
        SheetHeight height;
        // The TV edition's focus on opening (the checked row, or the first for quality).
        std::optional<int> autoFocusRow;
        // The divider under the header and between rows (the speed and highlight sheets,
        // with their 44 px header row, have none).
        bool dividers = true;
    };
    ActionSheet(QWidget* context, Options options, std::function<void(int row)> onChoose);
    ~ActionSheet() override;

    [[nodiscard]] const Options& options() const { return _options; }
    [[nodiscard]] QList<FocusListTile*> tiles() const { return _tiles; }
    [[nodiscard]] QWidget* panel() const { return _panel; }
    [[nodiscard]] QScrollArea* rowsArea() const { return _area; }
    // Takes one row as chosen (what a tap does).
    void choose(int row);
    // Closes it once; `closed` fires.
    void close();
    [[nodiscard]] bool isClosed() const { return _closed; }

  signals:
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void _layout();
    Options _options;
    std::function<void(int)> _onChoose;
    QPointer<QWidget> _host;
    QWidget* _panel = nullptr;
    QScrollArea* _area = nullptr;
    QList<FocusListTile*> _tiles;
    bool _closed = false;
};

// The settings menu: the live variant (quality, subtitles, text super, audio) or the
// recording variant (speed, highlight, subtitles, text super, audio).
class SettingsMenu final : public QWidget {
    Q_OBJECT
  public:
    struct Entry {
        int node = 0;
        QString text;
    };
    struct Hooks {
        std::function<void(int node)> press;
        std::function<void()> focusSetting;  // Up with no entry above (TV)
        std::function<void()> noteActivity;
    };
    SettingsMenu(bool live, QList<Entry> entries, Hooks hooks, QWidget* parent = nullptr);

    // The entry widget of a node (null when the variant has none).
    [[nodiscard]] QWidget* entry(int node) const;
    [[nodiscard]] const SettingsColumns& columns() const { return _columns; }
    // Lays the columns out for `width` (the menu does this on every resize).
    void relayout(int width);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    bool _live;
    QList<Entry> _entries;
    Hooks _hooks;
    QList<QWidget*> _buttons;  // by index in _entries
    QScrollArea* _area = nullptr;
    QWidget* _content = nullptr;
    SettingsColumns _columns;
    int _contentHeight = 36;
};

}  // namespace korvane

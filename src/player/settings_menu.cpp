/*
 * Builds a menu of setting entries in columns and a sheet of choices at the bottom of the window.
 * Both filter their children's arrow keys, collect the children's global positions and let a
 * helper pick the nearest target, so focus does not follow Qt's own order; the menu does this on
 * the TV only. Presses and choices are only reported through callbacks. The sheet shows itself
 * when constructed and deletes itself after close.
 */
#include "player/settings_menu.h"

#include "app/themes.h"
#include "ui/interactive_button.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane {

namespace {

bool isActivateKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select ||
           key == Qt::Key_Space;
}

QFont sheetFont(double px, int weight = 400) {
    QFont f;
    f.setFamilies(
        themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("Noto Sans CJK JP")}));
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Off the TV the ratio is 1, so sizes there do not follow the window.
double ratio(const QWidget* w) { return ui::isTv() ? ui::sizeRatio(w) : 1.0; }

// An entry of the settings menu: its label left-aligned, lit while hovered (and focused on
// the TV edition).
class SettingEntryButton final : public ui::InteractiveButton {
  public:
    SettingEntryButton(const QString& text, bool padLeftOnly, QWidget* parent)
        : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
          _padLeftOnly(padLeftOnly) {
        setText(text);
    }
    [[nodiscard]] QSize sizeHint() const override {
        const double r = ratio(this);
        return {200, ui::isTv() ? int(64 * r) : 36};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = ratio(this);
        if (isHovered() || (ui::isTv() && hasFocus())) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            p.fillPath(path, QColor(255, 255, 255, ui::isTv() ? 70 : 40));
        }
        const int pad = ui::isTv() ? int(16 * r) : 8;
        p.setFont(sheetFont(ui::isTv() ? 24 * r : 14));
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(pad, 0, _padLeftOnly ? 0 : -pad, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }

  private:
    // Drops the right padding, so a long label may run to the button's edge; set for live menus.
    bool _padLeftOnly;
};

}  // namespace

// ---- FocusListTile -----------------------------------------------------------------------

FocusListTile::FocusListTile(const QString& title, bool checked, std::function<void()> onTap,
                             QWidget* parent)
    : QWidget(parent), _title(title), _checked(checked), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sheet-row"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
}

// Focus swaps the background and foreground colours. The title's right margin of 56 keeps it clear
// of the check mark, whose points lie between 44 and 27 pixels from the right edge.
void FocusListTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(0x26, 0x26, 0x28), light(0xEC, 0xED, 0xEE);
    p.fillRect(rect(), _focused ? light : dark);
    const QColor fg = _focused ? dark : light;
    p.setPen(fg);
    p.setFont(sheetFont(15));
    p.drawText(rect().adjusted(20, 0, -56, 0), Qt::AlignLeft | Qt::AlignVCenter, _title);
    if (_checked) {
        // The check mark as the trailing icon.
        QPen pen(fg, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const double x = width() - 36, y = height() / 2.0;
        QPainterPath check;
        check.moveTo(x - 8, y);
        check.lineTo(x - 2, y + 6);
        check.lineTo(x + 9, y - 7);
        p.drawPath(check);
    }
}

void FocusListTile::mousePressEvent(QMouseEvent* e) { e->accept(); }

void FocusListTile::mouseReleaseEvent(QMouseEvent*) {
    if (_onTap) _onTap();
}

void FocusListTile::keyPressEvent(QKeyEvent* e) {
    // A held key sends auto-repeats; skipping them gives one tap per press.
    if (!e->isAutoRepeat() && isActivateKey(e->key())) {
        if (_onTap) _onTap();
        e->accept();
        return;
    }
    // Left to the parents, which is how Escape and Back reach the sheet from a focused row.
    e->ignore();
}

void FocusListTile::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    _focused = true;
    update();
}

void FocusListTile::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    _focused = false;
    update();
}

// ---- ActionSheet -------------------------------------------------------------------------

ActionSheet::ActionSheet(QWidget* context, Options options, std::function<void(int)> onChoose)
    : QWidget(context ? context->window() : nullptr),
      _options(std::move(options)),
      _onChoose(std::move(onChoose)),
      _host(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("action-sheet"));
    setFocusPolicy(Qt::StrongFocus);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("action-sheet-panel"));
    auto* col = new QVBoxLayout(_panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QWidget(_panel);
    header->setFixedHeight(int(_options.headerHeight));
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(20, 0, 20, 0);
    // Carries the title only as a property; the sheet's paintEvent draws the text, which shows
    // through this header.
    auto* title = new QWidget(header);
    title->setObjectName(QStringLiteral("action-sheet-title"));
    title->setProperty("text", _options.title);
    hl->addWidget(title);
    col->addWidget(header);
    auto* divider = new QWidget(_panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #48484C;"));
    col->addWidget(divider);
    divider->setVisible(_options.dividers);
    _area = new QScrollArea(_panel);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setWidgetResizable(true);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(_options.height.scrolls ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    _area->setFocusPolicy(Qt::NoFocus);
    _area->setStyleSheet(QStringLiteral("QScrollArea { background: #262628; }"));
    auto* rows = new QWidget;
    rows->setStyleSheet(QStringLiteral("background: #262628;"));
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    for (int i = 0; i < _options.rows.size(); ++i) {
        if (i > 0 && _options.dividers) {
            auto* d = new QWidget(rows);
            d->setFixedHeight(1);
            d->setStyleSheet(QStringLiteral("background: #3A3A3E;"));
            rl->addWidget(d);
        }
        QPointer<ActionSheet> self(this);
        auto* tile = new FocusListTile(_options.rows[i].label, _options.rows[i].checked, [self, i] {
            if (self) self->choose(i);
        });
        tile->installEventFilter(this);
        rl->addWidget(tile);
        _tiles.append(tile);
    }
    rl->addStretch();
    _area->setWidget(rows);
    col->addWidget(_area, 1);
    // The sheet is a child of the window and not part of a layout, so it watches the window's
    // resize events to keep covering it.
    if (_host) _host->installEventFilter(this);
    _layout();
    show();
    raise();
    // Only the TV focuses a row at once. Otherwise, or when the index lies past the last row, the
    // sheet itself takes the focus so that Escape reaches it.
    if (ui::isTv() && _options.autoFocusRow && *_options.autoFocusRow < _tiles.size())
        _tiles[*_options.autoFocusRow]->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

ActionSheet::~ActionSheet() {
    if (_host) _host->removeEventFilter(this);
}

// Covers the host and puts the panel at the bottom centre. Off the TV, a 1280 by 720 window and a
// panel height of 300 give a panel 640 wide at x 320, y 420; a window narrower than 640 gives a
// panel of full width.
void ActionSheet::_layout() {
    if (!_host) return;
    setGeometry(_host->rect());
    const double r = ratio(this);
    const int maxW = ui::isTv() ? int(880 * r) : 640;
    const int w = std::min(width(), maxW);
    const int h = int(std::round(_options.height.height));
    _panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

// Reports the row but leaves the sheet open, so closing is up to the callback. Rows out of range
// and choices made after closing are dropped.
void ActionSheet::choose(int row) {
    if (_closed || row < 0 || row >= _options.rows.size()) return;
    if (_onChoose) _onChoose(row);
}

void ActionSheet::close() {
    if (_closed) return;
    _closed = true;
    hide();
    emit closed();
    // Deferred, because a close may come from within a row's own tap or key handler, which must
    // return before the row is destroyed.
    deleteLater();
}

void ActionSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    const QRectF panel(_panel->geometry());
    QPainterPath path;
    // The path reaches 16 pixels below the panel, past the sheet's edge, so only the top corners
    // look rounded.
    path.addRoundedRect(panel.adjusted(0, 0, 0, 16), 16, 16);
    p.fillPath(path, QColor(0x26, 0x26, 0x28));
    p.setPen(QColor(0xEC, 0xED, 0xEE));
    p.setFont(sheetFont(15, 600));
    p.drawText(QRectF(panel.left() + 20, panel.top(), panel.width() - 40, _options.headerHeight),
               Qt::AlignLeft | Qt::AlignVCenter, _options.title);
}

void ActionSheet::mousePressEvent(QMouseEvent* e) {
    // A tap on the barrier dismisses the sheet.
    if (!_panel->geometry().contains(e->position().toPoint())) close();
}

void ActionSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        close();
        e->accept();
        return;
    }
    e->ignore();
}

bool ActionSheet::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _host && e->type() == QEvent::Resize) {
        _layout();
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* tile = qobject_cast<FocusListTile*>(watched);
    if (!tile) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const auto arrow = arrowKeyOf(k->key());
    if (!arrow) return false;
    // Left and Right are swallowed, so they neither scroll the area nor move the focus out of the
    // single column.
    if (*arrow == ArrowKey::left || *arrow == ArrowKey::right) return true;
    QWidget* focus = QApplication::focusWidget();
    const int from = _tiles.indexOf(qobject_cast<FocusListTile*>(focus));
    if (from < 0) return false;
    QList<double> centres;
    for (auto* t : _tiles) centres.append(t->mapToGlobal(QPointF(t->rect().center())).y());
    if (const auto to = nearestSheetRow(centres, from, *arrow)) {
        _tiles[*to]->setFocus(Qt::OtherFocusReason);
        _area->ensureWidgetVisible(_tiles[*to], 0, 0);
    }
    return true;  // consumed either way: no wrap
}

// ---- SettingsMenu ------------------------------------------------------------------------

SettingsMenu::SettingsMenu(bool live, QList<Entry> entries, Hooks hooks, QWidget* parent)
    : QWidget(parent), _live(live), _entries(std::move(entries)), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("settings-menu"));
    _area = new QScrollArea(this);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setFocusPolicy(Qt::NoFocus);
    _area->setStyleSheet(QStringLiteral("background: transparent;"));
    _content = new QWidget;
    _content->setStyleSheet(QStringLiteral("background: transparent;"));
    // _buttons gets one button per entry in the same order, so both lists share an index; entry
    // and eventFilter rely on that.
    for (const Entry& e : _entries) {
        auto* b = new SettingEntryButton(e.text, live, _content);
        b->setObjectName(QStringLiteral("settingmenu_%1").arg(e.node));
        const int node = e.node;
        QPointer<SettingsMenu> self(this);
        connect(b, &QAbstractButton::clicked, this, [self, node] {
            if (self && self->_hooks.press) self->_hooks.press(node);
        });
        if (ui::isTv()) b->installEventFilter(this);
        _buttons.append(b);
    }
    _area->setWidget(_content);
    relayout(parent ? parent->width() : 800);
}

// Gives null for a node this menu has no entry for; relayout then closes the gap in the column.
QWidget* SettingsMenu::entry(int node) const {
    for (int i = 0; i < _entries.size(); ++i)
        if (_entries[i].node == node) return _buttons[i];
    return nullptr;
}

// Stacks each column's entries and takes the tallest column as the content's height. On the TV at
// ratio 1, three entries end at y 264, and taking off the trailing spacing of 24 leaves 240. Off
// the TV the same column takes 108. The minimum height adds 18 to this.
void SettingsMenu::relayout(int width) {
    const double r = ratio(this);
    _columns = settingsColumnsFor(width, ui::isTv(), r);
    const int entryH = ui::isTv() ? int(64 * r) : 36;
    const int spacing = ui::isTv() ? int(24 * r) : 0;
    // Which nodes stand in which column.
    QList<QList<int>> cols;
    // A live menu places nodes 0 to 3, the other menu 0 to 4. An entry whose node is in none of
    // these lists gets no geometry, so a new node has to join both the two-column and the
    // three-column form.
    if (_live)
        cols = _columns.columns == 3 ? QList<QList<int>>{{0}, {1, 2}, {3}}
                                     : QList<QList<int>>{{0}, {1, 2, 3}};
    else
        cols = _columns.columns == 3 ? QList<QList<int>>{{0, 1}, {2, 3}, {4}}
                                     : QList<QList<int>>{{0, 1}, {2, 3, 4}};
    int maxH = 0;
    for (int c = 0; c < cols.size(); ++c) {
        const int x = int(c * (_columns.columnWidth + _columns.gap));
        int y = 0;
        for (int node : cols[c]) {
            if (QWidget* b = entry(node)) {
                b->setGeometry(x, y, int(_columns.columnWidth), entryH);
                y += entryH + spacing;
            }
        }
        maxH = std::max(maxH, y - spacing);
    }
    _contentHeight = maxH;
    const int contentW = int(cols.size() * _columns.columnWidth + (cols.size() - 1) * _columns.gap);
    // The content grows wider than the menu when the columns do not fit; eventFilter then scrolls
    // the newly focused entry into view.
    _content->resize(std::max(contentW, width), maxH);
    _area->setGeometry(0, 0, width, maxH);
    setMinimumHeight(maxH + 18);
    updateGeometry();
}

QSize SettingsMenu::sizeHint() const { return {width(), _contentHeight + 18}; }

void SettingsMenu::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout(width());
}

void SettingsMenu::mousePressEvent(QMouseEvent* e) { e->accept(); }

bool SettingsMenu::eventFilter(QObject* /*watched*/, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const auto arrow = arrowKeyOf(k->key());
    if (!arrow) return false;
    QWidget* focus = QApplication::focusWidget();
    int from = -1;
    // Indexed by node number, so node numbers must lie between 0 and 8. Numbers without an entry
    // keep a null rectangle.
    QList<QRectF> rects(9);
    for (int i = 0; i < _entries.size(); ++i) {
        QWidget* b = _buttons[i];
        rects[_entries[i].node] = QRectF(b->mapToGlobal(QPoint(0, 0)), QSizeF(b->size()));
        if (b == focus) from = _entries[i].node;
    }
    if (from < 0) return false;
    if (_hooks.noteActivity) _hooks.noteActivity();
    // Up with no target calls focusSetting, the way out of the menu; the other arrows leave the
    // focus where it is at an edge.
    if (const auto to = nearestSettingNode(rects, from, *arrow)) {
        if (QWidget* target = entry(*to)) {
            target->setFocus(Qt::OtherFocusReason);
            _area->ensureWidgetVisible(target, 0, 0);
        }
    } else if (*arrow == ArrowKey::up && _hooks.focusSetting) {
        _hooks.focusSetting();
    }
    // Arrows are consumed even without a target, so Qt's default navigation cannot move the focus
    // elsewhere.
    return true;
}

}  // namespace korvane

/*
 * Turns a tree of PickerEntry values into a button with a drop-down menu and one level of submenu.
 * The two factory functions at the end build the tree from dayTimeMenu or yearMonthMenu and hand
 * it to SearchPickerChip, which shows its entries as PickerItem rows. A click on an entry with
 * children leads to openSubmenu; a click on a leaf leads to _choose, which closes the menus and
 * then runs the leaf's callback from the event loop. Clicks find their entry by index in _entries,
 * which does not change after construction, and openSubmenu relies on _items holding the row
 * widgets in that same order.
 */
#include "search/search_picker_chip.h"

#include "search/search_filter_chip.h"
#include "ui/active_menu.h"
#include "ui/interactive_button.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace korvane::search {

namespace {

constexpr int kSubmenuWidth = 120;
// The desktop height. PickerItem multiplies it by 1.4 and the size ratio on the TV, so a ratio of
// 1 gives 56 and 0.5 gives 28.
constexpr int kItemHeight = 40;

// One entry: its text, a check mark column where the menu has one, a chevron for a submenu.
class PickerItem final : public ui::InteractiveButton {
  public:
    // `scale`: the TV's size ratio (texts 22 r), 0 on the desktop (texts 14).
    PickerItem(const PickerEntry& e, double scale, QWidget* parent)
        // OK on the remote chooses the entry.
        : ui::InteractiveButton({.keys = ui::ActivationKeys::enterClicks}, parent),
          _check(e.checkMarks),
          _checked(e.checked),
          _sub(!e.children.empty()),
          _height(scale > 0 ? qRound(kItemHeight * 1.4 * scale) : kItemHeight) {
        setText(e.text);
        setFont(ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, scale > 0 ? 22 * scale : 14,
                              500));
    }
    // The 56 px beyond the text cover the 14 px left inset and the 30 px strip on the right for
    // the mark or chevron, with 12 px to spare. Change them together with the rectangles in
    // paintEvent.
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text()) + 56, _height};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || isFocused()) p.fillRect(rect(), ui::argb(0xFF34353A));
        p.setPen(Qt::white);
        p.setFont(font());
        // The text ends 30 px before the right edge, just where the check mark's rectangle begins,
        // so the two cannot overlap.
        p.drawText(QRect(14, 0, width() - 44, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (_check && _checked)
            p.drawText(QRect(width() - 30, 0, 20, height()), Qt::AlignCenter, QStringLiteral("✓"));
        if (_sub) {
            QPainterPath chevron;
            const double x = width() - 18.0;
            const double y = height() / 2.0;
            chevron.moveTo(x - 3, y - 5);
            chevron.lineTo(x + 2, y);
            chevron.lineTo(x - 3, y + 5);
            p.setPen(QPen(ui::argb(0xFFA2A4AA), 1.6));
            p.drawPath(chevron);
        }
    }

  private:
    bool _check;
    bool _checked;
    bool _sub;
    int _height;
};

// The anchor: an outlined button with the anchor text and a drop-down arrow; on the TV the
// filter column's full-width button, without the arrow.
class PickerFace final : public ui::InteractiveButton {
  public:
    PickerFace(const QString& text, bool tv, QWidget* parent)
        : ui::InteractiveButton({.keys = ui::ActivationKeys::enterClicks}, parent), _tv(tv) {
        setText(text);
        setObjectName(QStringLiteral("pickerButton"));
        setFont(ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, 14, 500));
        // The TV face stretches to the width of its column; the desktop one stays as wide as its
        // sizeHint.
        setSizePolicy(tv ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        if (_tv) return tvChipFaceSize(this, text());
        return {QFontMetrics(font()).horizontalAdvance(text()) + 34, 32};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (_tv) {
            paintTvChipFace(p, this, text(), isFocused() || hasFocus());
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bg;
        // The half pixel inset puts the 1 px outline on pixel centres and keeps it wholly inside
        // the widget.
        bg.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (isHovered() || isDown()) p.fillPath(bg, ui::argb(0xFF2A2B30));
        p.strokePath(bg, QPen(isFocused() ? QColor(Qt::white) : ui::argb(0xFF3A3B40), 1));
        p.setPen(ui::argb(0xFFA2A4AA));
        p.setFont(font());
        p.drawText(QRect(8, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        paintChipArrow(p, this);
    }

  private:
    bool _tv;
};

}  // namespace

SearchPickerChip::SearchPickerChip(QString anchorText, std::vector<PickerEntry> entries,
                                   bool registersOpenMenu, QWidget* parent, bool tv)
    : QWidget(parent),
      _anchorText(std::move(anchorText)),
      _entries(std::move(entries)),
      _menu(new ui::MenuController(this)),
      _scale(tv ? ui::sizeRatio(parent) : 0) {
    auto* face = new PickerFace(_anchorText, tv, nullptr);
    _button = face;
    // On the TV the remote's focus sits on the face, and the first entry takes it when the
    // menu opens.
    if (tv) {
        setFocusProxy(face);
        connect(_menu, &ui::MenuController::opened, this, [this] {
            if (!_items.isEmpty() && _items.first()) _items.first()->setFocus(Qt::PopupFocusReason);
        });
    }
    std::function<void()> onOpen;
    std::function<void()> onClose;
    if (registersOpenMenu) {
        // The close callback handed to registerOpenMenu can outlive the chip, so it holds a
        // QPointer and does nothing once the chip is gone.
        QPointer<SearchPickerChip> self(this);
        onOpen = [self] {
            if (!self) return;
            ui::registerOpenMenu(self.data(), [self] {
                if (self) self->menuClose();
            });
        };
        // Only the address is kept, as the key the menu was registered under; the chip itself is
        // not touched here, so no guard is needed.
        onClose = [owner = static_cast<const void*>(this)] { ui::unregisterOpenMenu(owner); };
    }
    QWidget* anchor = ui::customMenuAnchorWithSubmenu(
        _menu, [face](QWidget*, ui::MenuController*) { return face; }, this,
        [this](int i) -> QWidget* {
            auto* item = new PickerItem(_entries[std::size_t(i)], _scale, nullptr);
            item->setObjectName(QStringLiteral("pickerItem%1").arg(i));
            // Captures the index and looks the entry up at the press, so no reference into the
            // vector is stored.
            connect(item, &QAbstractButton::clicked, this, [this, i] {
                const PickerEntry& e = _entries[std::size_t(i)];
                if (e.children.empty()) {
                    _choose(e);
                } else {
                    openSubmenu(i);
                }
            });
            // Kept so that the first row can take the focus on the TV and openSubmenu can place
            // its popup beside the pressed row.
            _items << item;
            return item;
        },
        int(_entries.size()), {}, onOpen, onClose);
    anchor->setParent(this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(anchor);
    // The face toggles the menu. Closing goes through menuClose so that an open submenu goes too.
    connect(face, &QAbstractButton::clicked, this, [this] {
        if (_menu->isOpen())
            menuClose();
        else
            _menu->open();
    });
}

// Unregisters under the same key as onClose, whatever registersOpenMenu was, so that no entry
// under this address outlives the chip. Deleting _sub is harmless when no submenu was ever opened,
// as the QPointer is then null.
SearchPickerChip::~SearchPickerChip() {
    ui::unregisterOpenMenu(this);
    delete _sub;
}

bool SearchPickerChip::isMenuOpen() const { return _menu->isOpen(); }

void SearchPickerChip::openSubmenu(int index) {
    // _items fills only as the menu asks for its rows, so an index that is valid in _entries may
    // still have no widget to attach to.
    if (index < 0 || index >= int(_entries.size()) || index >= _items.size()) return;
    const PickerEntry& parentEntry = _entries[std::size_t(index)];
    if (parentEntry.children.empty()) return;
    // At most one submenu exists: opening another replaces the controller, and pressing the same
    // entry again builds it afresh.
    delete _sub;
    _subIndex = index;
    _sub = new ui::MenuController(this);
    auto* popup = new ui::MenuPopup(nullptr);
    popup->setObjectName(QStringLiteral("pickerSubmenu"));
    popup->setShape(4, ui::argb(0xFF202122));
    QList<QWidget*> items;
    // The constant is a minimum. A child whose text measures 50 px asks for 106 and leaves the
    // width at 120; one of 80 px asks for 136 and widens the popup.
    int widest = kSubmenuWidth;
    for (std::size_t c = 0; c < parentEntry.children.size(); ++c) {
        auto* item = new PickerItem(parentEntry.children[c], _scale, nullptr);
        widest = std::max(widest, item->sizeHint().width());
        item->setObjectName(QStringLiteral("pickerSubItem%1").arg(c));
        connect(item, &QAbstractButton::clicked, this,
                [this, index, c] { _choose(_entries[std::size_t(index)].children[c]); });
        items << item;
    }
    popup->setItems(items);
    popup->setMenuWidth(widest);
    // Beside its entry, level with it.
    QWidget* entry = _items[index];
    // Shifts the popup right by the row's width and up by its height: (120, -40) for a desktop row
    // 120 px wide.
    popup->setAlignmentOffset(QPoint(entry->width(), -entry->height()));
    _sub->attach(entry, popup);
    _sub->open();
}

void SearchPickerChip::menuClose() {
    if (_sub) _sub->close();
    if (_menu->isOpen()) _menu->close();
}

void SearchPickerChip::_choose(const PickerEntry& entry) {
    // Copied first, so that the call depends neither on the entry nor on the chip that owns it.
    // The timer's context is the parent for the same reason: with the chip as context, deleting it
    // before the next turn of the loop would drop the choice.
    const auto chosen = entry.onChosen;
    menuClose();
    // After the menus have gone: the owner rebuilds this chip.
    if (chosen) QTimer::singleShot(0, parentWidget() ? parentWidget() : this, chosen);
}

// Day entries carry no callback, only their hours as children; a day without hours would count as
// a leaf, and pressing it would just close the menu. No entry has a check mark here, so the
// selection shows in the anchor text alone.
SearchPickerChip* dayTimeFilterChip(std::function<void(QDateTime)> onChanged,
                                    const std::optional<QDateTime>& selected, const QDateTime& now,
                                    QWidget* parent, bool tv) {
    std::vector<PickerEntry> entries;
    if (tv) {
        // The TV's guide list keeps its day-time filter: "すべて" clears it.
        PickerEntry all;
        all.text = QStringLiteral("すべて");
        all.onChosen = [onChanged] {
            if (onChanged) onChanged(QDateTime());
        };
        entries.push_back(std::move(all));
    }
    for (const DayTimeMenuDay& day : dayTimeMenu(now)) {
        PickerEntry e;
        e.text = dateLabel(day.date);
        for (int h : day.hours) {
            PickerEntry slot;
            slot.text = timeLabel(h);
            // The instant is computed while the chip is built, not when the hour is pressed, so it
            // belongs to the `now` passed in.
            slot.onChosen = [onChanged, t = combineDayTime(day.date, h)] {
                if (onChanged) onChanged(t);
            };
            e.children.push_back(std::move(slot));
        }
        entries.push_back(std::move(e));
    }
    auto* chip =
        new SearchPickerChip(dayTimeAnchorText(selected), std::move(entries), tv, parent, tv);
    chip->setObjectName(QStringLiteral("dayTimeChip"));
    return chip;
}

SearchPickerChip* yearMonthFilterChip(const std::optional<QDateTime>& lower,
                                      const std::optional<QDateTime>& upper,
                                      std::function<void(std::optional<QDate>)> onChanged,
                                      const std::optional<QDate>& selected, const QDateTime& now,
                                      QWidget* parent, bool tv) {
    std::vector<PickerEntry> entries;
    PickerEntry all;
    all.text = QStringLiteral("すべて");
    all.checkMarks = true;
    // Checked exactly when no month is selected, so "すべて" and a month are never marked together.
    all.checked = !selected.has_value();
    all.onChosen = [onChanged] {
        if (onChanged) onChanged(std::nullopt);
    };
    entries.push_back(std::move(all));
    for (const YearMonths& ym : yearMonthMenu(lower, upper, now)) {
        PickerEntry year;
        year.text = yearLabel(ym.year);
        for (int m : ym.months) {
            PickerEntry month;
            month.text = monthLabel(m);
            month.checkMarks = true;
            // The day of the selection is ignored: 17 May 2024 marks May under 2024. Year entries
            // leave checkMarks off, so the mark is seen only once the submenu is open.
            month.checked = selected && selected->year() == ym.year && selected->month() == m;
            month.onChosen = [onChanged, d = QDate(ym.year, m, 1)] {
                if (onChanged) onChanged(d);
            };
            year.children.push_back(std::move(month));
        }
        entries.push_back(std::move(year));
    }
    // Registers its open menu on the desktop as well, unlike the day-time chip, which does so only
    // on the TV.
    auto* chip =
        new SearchPickerChip(yearMonthAnchorText(selected), std::move(entries), true, parent, tv);
    chip->setObjectName(QStringLiteral("yearMonthChip"));
    return chip;
}

}  // namespace korvane::search

/*
 * Builds drop-down chips: a painted button face whose click toggles a menu of rows, in a desktop
 * and a TV look. The factory functions at the end turn a wave selector, the genre table or a
 * channel list into entries, plus a callback that maps the chosen row back to a value, so row
 * order and mapping have to agree. SearchFilterChip joins face and menu and, when asked, reports
 * opening and closing to the open-menu register. Text and check marks are fixed at construction,
 * so a new selection shows only in a newly built chip.
 */
#include "search/search_filter_chip.h"

#include "app/themes.h"
#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/interactive_button.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace korvane::search {

namespace {

// The chip's face: grey text and a drop-down arrow on the desktop, a dark grey background
// under the pointer; on the TV a full-width button of the filter column.
class ChipFace final : public ui::InteractiveButton {
  public:
    ChipFace(const QString& text, bool tv, QWidget* parent)
        : ui::InteractiveButton({.keys = ui::ActivationKeys::enterClicks}, parent), _tv(tv) {
        setText(text);
        setObjectName(QStringLiteral("chipButton"));
        setFont(ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, 14, 500));
        // The TV face fills the width it is given, while the desktop face keeps to its sizeHint().
        setSizePolicy(tv ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        if (_tv) return tvChipFaceSize(this, text());
        const QFontMetrics fm(font());
        // A text 50 pixels wide gives 84; one of 22 or less ends at the minimum of 56. The
        // painting takes 30 pixels for margin and arrow against the 34 added here, so a text at
        // its natural width is not elided.
        return {std::max(56, fm.horizontalAdvance(text()) + 12 + 22), 32};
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
        // The half-pixel inset keeps the 1-pixel focus outline inside the widget, where it is not
        // clipped.
        bg.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (isHovered() || isDown()) p.fillPath(bg, ui::argb(0xFF2A2B30));
        if (isFocused()) p.strokePath(bg, QPen(Qt::white, 1));
        p.setPen(ui::argb(0xFFA2A4AA));
        p.setFont(font());
        const int arrow = 22;
        p.drawText(QRect(8, 0, width() - 8 - arrow, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width() - 8 - arrow));
        paintChipArrow(p, this);
    }

  private:
    bool _tv;
};

// Returns a row without a parent, so the caller has to take it over. A disabled entry is only
// coloured grey here; refusing the choice is left to the chip's callback.
QWidget* entryRow(const ChipEntry& e) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 0, 12, 0);
    auto* label = new QLabel(e.text, w);
    label->setObjectName(QStringLiteral("entryText"));
    label->setStyleSheet(e.enabled ? QStringLiteral("color:white")
                                   : QStringLiteral("color:#6A6C72"));
    row->addWidget(label, 1);
    if (e.checkMarks) {
        auto* mark = new QLabel(QStringLiteral("✓"), w);
        mark->setObjectName(QStringLiteral("checkMark"));
        mark->setStyleSheet(e.enabled ? QStringLiteral("color:white")
                                      : QStringLiteral("color:#6A6C72"));
        // Kept in the layout when hidden, so the texts line up.
        QSizePolicy keep = mark->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        mark->setSizePolicy(keep);
        mark->setVisible(e.checked);
        row->addWidget(mark);
    }
    return w;
}

}  // namespace

// Uses the same font and, up to rounding, the same side padding as paintTvChipFace(); if the two
// drift apart, texts get elided at their natural width. At ratio 1 a text 100 pixels wide gives
// 148 by 64.
QSize tvChipFaceSize(const QWidget* face, const QString& text) {
    const double r = ui::sizeRatio(face);
    const QFont f = ui::styleFont(ui::themeOf(face).textTheme.bodyMedium, 24 * r, 600);
    return {QFontMetrics(f).horizontalAdvance(text) + qRound(48 * r), qRound(64 * r)};
}

// The triangle covers 9 to 17 pixels from the right edge, inside the 22 pixels that the desktop
// face keeps free of text.
void paintChipArrow(QPainter& p, const QWidget* face) {
    QPainterPath tri;
    const double cx = face->width() - 13.0;
    const double cy = face->height() / 2.0;
    tri.moveTo(cx - 4, cy - 2);
    tri.lineTo(cx + 4, cy - 2);
    tri.lineTo(cx, cy + 3);
    tri.closeSubpath();
    p.fillPath(tri, ui::argb(0xFFA2A4AA));
}

void paintTvChipFace(QPainter& p, const QWidget* face, const QString& text, bool focused) {
    const ThemeData& theme = ui::themeOf(face);
    const double r = ui::sizeRatio(face);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    const double radius = face->height() / 2.0;
    // A radius of half the height rounds the ends fully, and the inset leaves room for the 2-pixel
    // focus outline.
    bg.addRoundedRect(QRectF(face->rect()).adjusted(1, 1, -1, -1), radius, radius);
    if (focused) {
        p.fillPath(bg, QColor(Qt::white));
        p.strokePath(bg, QPen(MyAppTheme::colorBTWhite(theme), 2));
    } else {
        p.strokePath(bg, QPen(ui::argb(0xFF49454F), 1));
    }
    const QFont f = ui::styleFont(theme.textTheme.bodyMedium, 24 * r, 600);
    p.setFont(f);
    p.setPen(focused ? QColor(Qt::black) : ui::argb(0xFFE6E0E9));
    const int pad = qRound(24 * r);
    const QRect box = face->rect().adjusted(pad, 0, -pad, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text, Qt::ElideRight, box.width()));
}

SearchFilterChip::SearchFilterChip(QString buttonText, std::vector<ChipEntry> entries,
                                   std::function<void(int)> onChosen, bool registersOpenMenu,
                                   bool tv, QWidget* parent)
    : QWidget(parent),
      _buttonText(std::move(buttonText)),
      _entries(std::move(entries)),
      _menu(new ui::MenuController(this)) {
    // Created without a parent: the anchor's builder below returns this face, and the anchor is
    // then placed in the chip.
    auto* face = new ChipFace(_buttonText, tv, nullptr);
    _button = face;
    // On the TV the remote's focus sits on the face.
    if (tv) setFocusProxy(face);
    std::function<void()> onOpen;
    std::function<void()> onClose;
    if (registersOpenMenu) {
        // The menu keeps these callbacks, so they watch the chip through a QPointer; a call after
        // its destruction then leaves it alone.
        QPointer<SearchFilterChip> self(this);
        onOpen = [self] {
            if (!self) return;
            self->_isOpen = true;
            // Gives the register a way to close this menu from outside.
            ui::registerOpenMenu(self.data(), [self] {
                if (self) self->menuClose();
            });
        };
        // The address is only the register's key and is not dereferenced, so unregistering works
        // even when `self` is already null. It has to match the owner passed on opening.
        onClose = [self, owner = static_cast<const void*>(this)] {
            if (self) self->_isOpen = false;
            ui::unregisterOpenMenu(owner);
        };
    }
    // The row builder captures its own copy, so it does not reach into the chip when rows are
    // requested.
    const std::vector<ChipEntry> items = _entries;
    QWidget* anchor =
        ui::customMenuAnchor([face](QWidget*, ui::MenuController*) { return face; }, this,
                             [items](int i) { return entryRow(items[std::size_t(i)]); },
                             int(items.size()), std::move(onChosen), _menu, 220, onClose, onOpen);
    anchor->setParent(this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(anchor);
    connect(face, &QAbstractButton::clicked, this, [this] {
        if (_menu->isOpen())
            _menu->close();
        else
            _menu->open();
    });
}

// Runs for chips that never registered as well, so unregisterOpenMenu() has to accept an unknown
// owner. For a registered chip it keeps the register from holding on to a destroyed one.
SearchFilterChip::~SearchFilterChip() { ui::unregisterOpenMenu(this); }

// Asks the controller directly, so it is also right for chips that do not register, whose isOpen()
// stays false.
bool SearchFilterChip::isMenuOpen() const { return _menu->isOpen(); }

void SearchFilterChip::menuClose() {
    if (_menu->isOpen()) _menu->close();
}

const std::vector<GenreEntry>& searchGenreTable() {
    // Menu rows follow the order of this table, and a row is not its code: row 0 is -1, row 12 is
    // 11 and row 13 is 15. Built once, so the returned reference stays valid.
    static const std::vector<GenreEntry> table = {
        {-1, "すべて"},      {0, "ニュース／報道"},
        {1, "スポーツ"},     {2, "情報／ワイドショー"},
        {3, "ドラマ"},       {4, "音楽"},
        {5, "バラエティー"}, {6, "映画"},
        {7, "アニメ／特撮"}, {8, "ドキュメンタリー／教養"},
        {9, "劇場／公演"},   {10, "趣味／教育"},
        {11, "福祉"},        {15, "その他"}};
    return table;
}

QString genreButtonText(qint64 selected) {
    // Tested ahead of the table, which also has an entry for -1: with no genre chosen the button
    // names the filter rather than showing "すべて".
    if (selected == -1) return QStringLiteral("ジャンル");
    for (const GenreEntry& g : searchGenreTable())
        if (g.code == selected) return QString::fromUtf8(g.text);
    return {};
}

SearchFilterChip* broadcastWaveFilterChip(BroadcastType selected,
                                          std::function<void(BroadcastType)> onChanged,
                                          std::shared_ptr<const BroadcastSelectorConfig> selector,
                                          bool tv, QWidget* parent) {
    const int current = selector->selectedIndex(selected);
    std::vector<ChipEntry> entries;
    for (int i = 0; i < selector->itemLength(); ++i) {
        ChipEntry e;
        e.text = selector->labelText0(i);
        e.enabled = selector->isEnabled(selector->toBroadcastType(i));
        // The TV menu has no mark column, so nothing is marked as checked there.
        e.checked = !tv && i == current;
        e.checkMarks = !tv;
        entries.push_back(std::move(e));
    }
    // Shares ownership of the selector, so rows can still be mapped after this function returns.
    // The mapping is the one used to build the entries.
    auto chosen = [selector, onChanged = std::move(onChanged)](int i) {
        const BroadcastType t = selector->toBroadcastType(i);
        // A greyed wave only closes the menu.
        if (selector->isEnabled(t) && onChanged) onChanged(t);
    };
    auto* chip = new SearchFilterChip(selector->buttonLabelText(current), std::move(entries),
                                      std::move(chosen), true, tv, parent);
    chip->setObjectName(QStringLiteral("waveChip"));
    return chip;
}

SearchFilterChip* genreFilterChip(qint64 selected, std::function<void(qint64)> onChanged, bool tv,
                                  QWidget* parent) {
    std::vector<ChipEntry> entries;
    for (const GenreEntry& g : searchGenreTable())
        entries.push_back({QString::fromUtf8(g.text), true, g.code == selected, true});
    // Rows were added in table order, so the row indexes the table: row 13 reports code 15.
    auto chosen = [onChanged = std::move(onChanged)](int i) {
        if (onChanged) onChanged(searchGenreTable()[std::size_t(i)].code);
    };
    auto* chip = new SearchFilterChip(genreButtonText(selected), std::move(entries),
                                      std::move(chosen), tv, tv, parent);
    chip->setObjectName(QStringLiteral("genreChip"));
    return chip;
}

QString channelChipText(const QVariantMap& channel) {
    const QString number = channel.value(QStringLiteral("channel_id")).toString();
    // rightJustified() pads but does not cut by default, so an id of 1234 stays whole.
    return number.rightJustified(3, u'0') + u' ' +
           channel.value(QStringLiteral("channel_name")).toString();
}

SearchFilterChip* channelFilterChip(const QList<QVariantMap>& channels, const QVariantMap& selected,
                                    std::function<void(QVariantMap)> onChanged, QWidget* parent) {
    std::vector<ChipEntry> entries;
    // This extra first row shifts every channel down by one, which the callback below has to undo.
    entries.push_back({QStringLiteral("すべて"), true, false, false});
    for (const QVariantMap& c : channels)
        entries.push_back({channelChipText(c), true, false, false});
    auto chosen = [channels, onChanged = std::move(onChanged)](int i) {
        if (!onChanged) return;
        // Row 3 reports channels[2]. For an index outside the list value() yields an empty map,
        // which means the same as row 0.
        onChanged(i == 0 ? QVariantMap() : channels.value(i - 1));
    };
    auto* chip = new SearchFilterChip(
        selected.isEmpty() ? QStringLiteral("チャンネル") : channelChipText(selected),
        std::move(entries), std::move(chosen), true, true, parent);
    chip->setObjectName(QStringLiteral("channelChip"));
    return chip;
}

}  // namespace korvane::search

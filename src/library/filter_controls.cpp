/*
 * Turns the store's per-filter counts into a scrolling row of chips and keeps one of them marked
 * as chosen. A change of the counts runs _rebuild, which makes the chips anew when their set
 * differs and then places them. A click only writes the shared filter condition; the condition's
 * change signal then runs _select, so a chip is never marked by the click itself. New chips start
 * unselected, so _select has to follow each _rebuild. On TV the chips are also made again when the
 * screen scale changes, as a chip keeps the scale it was built with.
 */
#include "library/filter_controls.h"

#include "app/themes.h"
#include "library/card_paint.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/store_providers.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace korvane::library {

using store::ContentFilter;
using ui::argb;

QString chipLabel(ContentFilter f) {
    switch (f) {
        case ContentFilter::all:
            return QStringLiteral("すべて");
        case ContentFilter::unwatched:
            return QStringLiteral("未視聴");
        case ContentFilter::cloud:
            return QStringLiteral("クラウド");
        case ContentFilter::protected_:
            return QStringLiteral("保護");
        case ContentFilter::anime:
            return QStringLiteral("アニメ");
        case ContentFilter::variety:
            return QStringLiteral("バラエティ");
        case ContentFilter::drama:
            return QStringLiteral("ドラマ");
        case ContentFilter::sports:
            return QStringLiteral("スポーツ");
        case ContentFilter::movie:
            return QStringLiteral("映画");
        case ContentFilter::music:
            return QStringLiteral("音楽");
        case ContentFilter::news:
            return QStringLiteral("ニュース");
        case ContentFilter::info:
            return QStringLiteral("情報/ワイドショー");
        case ContentFilter::documentary:
            return QStringLiteral("ドキュメンタリー");
        case ContentFilter::theater:
            return QStringLiteral("劇場/公演");
        case ContentFilter::hobby:
            return QStringLiteral("教育");
        case ContentFilter::welfare:
            return QStringLiteral("福祉");
    }
    return {};
}

// Works in one pass over the recordings and sorts at the end, so the order in which genres are met
// does not matter. A filter appears once however many recordings give cause for it.
QList<ContentFilter> updateContentFilters(const QList<QVariantMap>& contents) {
    QList<ContentFilter> out;
    if (contents.isEmpty()) return out;
    out << ContentFilter::all;
    bool unwatched = false, cloud = false, prot = false;
    // Sixteen genres at most: a bit each, in the order met.
    QList<ContentFilter> genres;
    for (const QVariantMap& m : contents) {
        // Tested before the origin is looked up, so a recording without an origin can still bring
        // in the cloud chip. The URI is no longer read once one match is found.
        if (!cloud &&
            m.value(QStringLiteral("target_uri")).toString().contains(QStringLiteral("cloudrec")))
            cloud = true;
        const auto* o = store::contentOrigin(m);
        if (!o) continue;
        unwatched =
            unwatched || o->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
        prot = prot || o->krprotection();
        // The genre code is narrowed in steps: its major part, then a category, then a filter. The
        // last step can give no value, and such a recording adds no genre chip.
        const auto genre = store::fromContentGenre(
            store::genreCodeToCategory(store::majorGenre(o->stream().krgenrecode())));
        if (genre && !genres.contains(*genre)) genres << *genre;
    }
    if (unwatched) out << ContentFilter::unwatched;
    if (cloud) out << ContentFilter::cloud;
    if (prot) out << ContentFilter::protected_;
    out << genres;
    std::sort(out.begin(), out.end());
    return out;
}

// ---- a chip -----------------------------------------------------------------------------

FilterChip::FilterChip(ContentFilter filter, double scale, QWidget* parent)
    : ui::InteractiveButton(
          ui::InteractiveButtonOptions{ui::isTv() ? Qt::StrongFocus : Qt::TabFocus,
                                       ui::ActivationKeys::enterClicks},
          parent),
      _filter(filter),
      _s(scale) {
    setObjectName(QStringLiteral("filterChip:") + chipLabel(filter));
    setText(chipLabel(filter));
    setAccessibleName(chipLabel(filter));
    // Measured after setText, because sizeHint reads the button's text. The size is then fixed for
    // the chip's life.
    const QSize hint = sizeHint();
    setFixedSize(hint);
}

void FilterChip::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    update();
}

QSize FilterChip::sizeHint() const {
    // The font must stay the same as in paintEvent, or the fixed size no longer fits the drawn
    // label. At scale 1 the label gets 32 pixels on each side and 8 above and below.
    const QFont f = card::font(font(), (ui::isTv() ? 26 : 14) * _s, 500);
    const QFontMetricsF fm(f);
    return {int(std::ceil(fm.horizontalAdvance(text()) + 64 * _s)),
            int(std::ceil(fm.height() + 16 * _s))};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ui::themeOf(this);
    const bool tv = ui::isTv();
    QColor bg;
    // The first match wins: pressed hides focus, and focus hides selection. Hover matters only off
    // TV, and there only for a chip that is neither pressed nor focused.
    if (isDown())
        bg = Qt::transparent;
    else if (isFocused())
        bg = Qt::white;
    else if (_selected)
        bg = tv            ? argb(0xFF342E4C)
             : isHovered() ? argb(0xFF605687)
                           : MyAppTheme::mainDarkColor(theme);
    else
        bg = tv ? QColor(Qt::black) : isHovered() ? argb(0xFF202122) : argb(0xFF161717);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The pressed state is not considered here, so a pressed chip keeps the text colour of its
    // focus or selection while its background disappears.
    const QColor fg = isFocused() ? theme.colorScheme.surface
                      : _selected ? MyAppTheme::colorBTWhite(theme)
                                  : argb(0xFFA2A4AA);
    p.setFont(card::font(font(), (tv ? 26 : 14) * _s, 500));
    p.setPen(fg);
    p.drawText(r, Qt::AlignCenter, text());
}

// ---- the bar ----------------------------------------------------------------------------

FilterControls::FilterControls(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), _scope(scope) {
    setObjectName(QStringLiteral("filterControls"));
    _area = new QScrollArea;
    _area->setFrameShape(QFrame::NoFrame);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size _place gives it rather than being stretched to the viewport; when it
    // is wider, the area scrolls it, with both scroll bars hidden.
    _area->setWidgetResizable(false);
    _area->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _area->viewport()->setAutoFillBackground(false);
    _area->setStyleSheet(QStringLiteral("background: transparent;"));
    _row = new QWidget;
    _row->setAttribute(Qt::WA_TranslucentBackground);
    _area->setWidget(_row);
    _scroller = new ui::HorizontalScrollButtons(_area, std::nullopt, std::nullopt, this);
    auto rebuild = [this] {
        _rebuild();
        _select();
    };
    // At once, as the list changes: the counts follow each change cheaply.
    connect(&scope.read(store::contentListCountsProvider), &store::DerivedNotifierBase::invalidated,
            this, rebuild);
    // A new condition changes only the marking and the dimming, so the chips themselves stay.
    connect(&scope.read(store::contentFilterConditionProvider), &NotifierBase::changed, this,
            [this] { _select(); });
    // The signals report later changes only; this call fills the bar for the state that already
    // exists.
    rebuild();
}

FilterChip* FilterControls::chip(ContentFilter filter) const {
    for (FilterChip* c : _chips)
        if (c->filter() == filter) return c;
    return nullptr;
}

std::optional<ContentFilter> FilterControls::selectedChip() const {
    for (FilterChip* c : _chips)
        if (c->isSelected()) return c->filter();
    return std::nullopt;
}

QSize FilterControls::sizeHint() const {
    const double s = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    if (ui::isTv()) return {int(1110 * s), int(std::lround(96 * s))};
    // Before any chip exists 36 stands in for its height, giving 46 in all. The 10 is the 5 pixel
    // margin that _place puts above and below the chips.
    const int chipH = _chips.isEmpty() ? 36 : _chips.first()->height();
    return {400, chipH + 10};
}

void FilterControls::_rebuild() {
    if (_scope.isDisposed()) return;
    // The store keeps the counts up with each change: the thousands of recordings are not
    // read here.
    const store::ContentListCounts& counts = _scope.read(store::contentListCountsProvider).value();
    const qsizetype kinds = counts.causes.size();
    // As `updateContentFilters` gives them: "すべて" and every chip something gives, in order.
    QList<ContentFilter> filters;
    if (counts.size > 0) {
        filters << ContentFilter::all;
        // The position in causes is the numeric value of the filter. Index 0 is passed over,
        // because "すべて" depends on the list's size and not on a cause.
        for (qsizetype f = 1; f < kinds; ++f)
            if (counts.causes[f] > 0) filters << ContentFilter(f);
    }
    // An unchanged set keeps its chip widgets, and with them the keyboard focus. The size is
    // compared too because resizeEvent clears _filters while the old chips still exist: an empty
    // new set would otherwise count as unchanged and leave them on screen.
    if (filters == _filters && _chips.size() == filters.size()) return;
    _filters = filters;
    qDeleteAll(_chips);
    _chips.clear();
    const double s = _scale;
    for (ContentFilter f : _filters) {
        auto* c = new FilterChip(f, s, _row);
        connect(c, &QAbstractButton::clicked, this, [this, f] {
            if (_scope.isDisposed()) return;
            // The chosen chip again sets the same filter: there is no deselection.
            _scope.read(store::contentFilterConditionProvider).update([f](const auto& cond) {
                return cond.copyWith(f);
            });
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        c->show();
        _chips << c;
    }
    _place();
}

void FilterControls::_select() {
    if (_scope.isDisposed()) return;
    const auto& cond = _scope.read(store::contentFilterConditionProvider).value();
    // When the condition's filter has no chip in the row, no chip is marked and selectedChip gives
    // none.
    for (FilterChip* c : _chips) c->setSelected(c->filter() == cond.filter);
    const bool dim = cond.showErrorOnly;
    // The effect is touched only when the state flips, so other condition changes do not create a
    // new effect each time.
    if (dim != _dimmed) {
        _dimmed = dim;
        // The error-only view ignores the filter: the bar says so and takes no input.
        if (dim) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0.4);
            _scroller->setGraphicsEffect(effect);
        } else {
            // Setting a null effect makes the widget delete the one installed before.
            _scroller->setGraphicsEffect(nullptr);
        }
        _scroller->setEnabled(!dim);
    }
}

// Lays the chips out from left to right and sizes the row to hold them. It must run after the
// chips change and after the bar's width changes, since the scroller's geometry comes from
// width().
void FilterControls::_place() {
    const bool tv = ui::isTv();
    const double s = tv ? ui::sizeRatio(this) : 1.0;
    const int edge = int(std::lround(16 * s));
    const int gap = int(std::lround(12 * s));  // 6 on each side of a chip
    const int vpad = int(std::lround((tv ? 16 : 5) * s));
    int x = edge;
    int h = 0;
    for (FilterChip* c : _chips) h = std::max(h, c->height());
    for (FilterChip* c : _chips) {
        c->move(x, vpad);
        x += c->width() + gap;
    }
    // Replaces the gap after the last chip with the edge margin. With two chips 100 wide at scale
    // 1, x goes 16, 128, 240 and ends at 244, which leaves 16 after the last chip's end at 228.
    if (!_chips.isEmpty()) x += edge - gap;
    _row->resize(std::max(x, 1), h + 2 * vpad);
    // This may cause another resize event and so a second _place, which finds the same height and
    // settles.
    if (!tv) setFixedHeight(h + 2 * vpad);
    const int inset = tv ? 0 : 16;
    _scroller->setGeometry(inset, 0, std::max(0, width() - 2 * inset), height());
    updateGeometry();
}

void FilterControls::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The TV edition's chips grow with the screen: made again at a new scale.
    const double s = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    if (s != _scale) {
        _scale = s;
        // Emptying the list gets _rebuild past its check for an unchanged set; the filters are the
        // same and only the scale differs.
        _filters.clear();
        _rebuild();
        _select();
    }
    // Needed even at an unchanged scale, as the scroller has to follow the new width.
    _place();
}

void FilterControls::paintEvent(QPaintEvent*) {
    if (!ui::isTv()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = ui::sizeRatio(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The radius is half of the 96 * s height that sizeHint asks for, so at that height the ends
    // are full half circles.
    p.drawRoundedRect(QRectF(rect()), 48 * s, 48 * s);
}

}  // namespace korvane::library

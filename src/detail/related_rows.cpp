/*
 * Shows the related programmes and recordings as two sideways scrolling rows that hold widgets
 * only for cards near the visible part. LazyCardRow knows nothing of the data: setCount gives it a
 * length and two callbacks, and scrolling, resizing or showing makes it build the cards now in
 * range, while a timer removes the others. RelatedRowsView supplies callbacks that read from
 * RelatedItems and sets both rows again whenever the items report a change. It also filters the
 * application's key presses to lead Up from the topmost row back to the description.
 */
#include "detail/related_rows.h"

#include "app/themes.h"
#include "ui/horizontal_scroll_buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::detail {

namespace {

constexpr int kCardWidth = 256;
constexpr int kGap = 16;
// Distance from one card's left edge to the next, 256 + 16 = 272, handed to the scroll buttons of
// both rows.
constexpr double kItemExtent = kCardWidth + kGap;

QLabel* header(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("relatedHeader"));
    QFont f = themeAt(0).textTheme.bodyMedium.font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, MyAppTheme::colorBTWhite(themeAt(0)));
    l->setPalette(p);
    l->setContentsMargins(16, 0, 16, 0);
    return l;
}

}  // namespace

// ---- LazyCardRow --------------------------------------------------------------------------

LazyCardRow::LazyCardRow(QSize card, int rowHeight, int gap, int margin, QWidget* parent)
    : QScrollArea(parent), _card(card), _gap(gap), _margin(margin) {
    setObjectName(QStringLiteral("relatedRow"));
    setFrameShape(QFrame::NoFrame);
    // The content keeps the fixed width set by setCount, from which the scroll range follows; a
    // resizable widget would be fitted to the viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFixedHeight(rowHeight);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("relatedRowContent"));
    _content->setFixedSize(0, rowHeight);
    setWidget(_content);
    // Has to come after setWidget, which switches the widget's background filling on.
    _content->setAutoFillBackground(false);
    _prune.setSingleShot(true);
    // With no delay and a single shot, many restarts during one layout pass end in one pruning
    // when the event loop is reached again.
    _prune.setInterval(0);
    connect(&_prune, &QTimer::timeout, this, [this] { _pruneCards(); });
}

// Cards already built for a remaining index are updated in place, not rebuilt, so focus and scroll
// position can survive a new list. Entries past the new end, and those whose widget is already
// gone, are dropped.
void LazyCardRow::setCount(int count, Make make, Update update) {
    _count = std::max(0, count);
    _make = std::move(make);
    _update = std::move(update);
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!*it || it.key() >= _count) {
            // Deleted from the event loop, since this call may have started in an event of the
            // card itself.
            if (*it) (*it)->deleteLater();
            it = _cards.erase(it);
            continue;
        }
        if (_update) _update(*it, it.key());
        ++it;
    }
    // One left margin, the cards and the gaps between them, with nothing after the last. Three
    // cards of 256 with gap and margin 16 give 16 + 768 + 32 = 816.
    const int w = _count == 0 ? 0 : _margin + _count * _card.width() + (_count - 1) * _gap;
    _content->setFixedSize(w, height());
    _place();
}

QList<QWidget*> LazyCardRow::builtCards() const {
    QList<QWidget*> out;
    for (const auto& c : _cards)
        if (c) out << c.data();
    return out;
}

// Null for an index whose card is not built at the moment, even when the index is within the
// count.
QWidget* LazyCardRow::cardAt(int index) const {
    const auto it = _cards.constFind(index);
    return it == _cards.constEnd() ? nullptr : it->data();
}

QWidget* LazyCardRow::showCard(int index) {
    if (index < 0 || index >= _count) return nullptr;
    const int x = _margin + index * (_card.width() + _gap);
    // The scroll bar clamps the value, so a card near the end comes into view without reaching the
    // left margin.
    horizontalScrollBar()->setValue(std::max(0, x - _margin));
    // An unchanged scroll value causes no scroll event, so the cards are placed here in any case
    // before the lookup.
    _place();
    return cardAt(index);
}

void LazyCardRow::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    _place();
}

void LazyCardRow::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    _place();
}

void LazyCardRow::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    _place();
}

std::pair<int, int> LazyCardRow::_range() const {
    const int step = _card.width() + _gap;
    const int offset = horizontalScrollBar()->value();
    // Before the first layout the viewport can have no width; at least one pixel is assumed.
    const int view = std::max(viewport()->width(), 1);
    // The cards in view and one either side, so that the focus can step onto a neighbour.
    return {std::max(0, (offset - _margin) / step - 1),
            std::min(_count - 1, (offset + view - _margin) / step + 1)};
}

void LazyCardRow::_pruneCards() {
    // The range is worked out again at this point, not taken from the call that started the timer.
    const auto [first, last] = _range();
    for (auto it = _cards.begin(); it != _cards.end();) {
        QWidget* c = *it;
        // A card that holds the focus, itself or through a child, stays even when far out of view,
        // because deleting it would take the keyboard focus away.
        const bool keep = c && ((it.key() >= first && it.key() <= last) || c->hasFocus() ||
                                c->isAncestorOf(QApplication::focusWidget()));
        if (!keep) {
            if (c) c->deleteLater();
            it = _cards.erase(it);
            continue;
        }
        ++it;
    }
}

void LazyCardRow::_place() {
    if (_count == 0 || !_make) return;
    const int step = _card.width() + _gap;
    const auto [first, last] = _range();
    // Centres the card vertically: a 144 high card in a 170 high row sits at 13.
    const int y = std::max(0, (height() - _card.height()) / 2);
    // Cards out of range go once the layout has settled: a resize or a clamped scroll
    // passes through ranges that are not where the row ends up.
    _prune.start();
    for (int i = first; i <= last; ++i) {
        // Only missing cards are made, so repeated calls while scrolling are cheap and a focused
        // card that was kept is not doubled.
        if (_cards.contains(i)) continue;
        QWidget* c = _make(i, _content);
        // The place stays empty and is tried again at the next placing.
        if (!c) continue;
        c->move(_margin + i * step, y);
        // A child added to a parent that is already visible stays hidden until shown.
        c->show();
        _cards.insert(i, c);
    }
}

// ---- RelatedRowsView ----------------------------------------------------------------------

RelatedRowsView::RelatedRowsView(RelatedItems* items, Env env, QWidget* parent)
    : QWidget(parent), _items(items), _env(std::move(env)) {
    setObjectName(QStringLiteral("relatedRows"));
    // Set before the first _update below, as each card is given this context when it is made.
    _env.card.context = this;
    auto* col = new QVBoxLayout(this);
    // Clear of the description's button above.
    col->setContentsMargins(0, 24, 0, 0);
    col->setSpacing(0);

    _epgBox = new QWidget(this);
    _epgBox->setObjectName(QStringLiteral("relatedEpgRow"));
    auto* e = new QVBoxLayout(_epgBox);
    e->setContentsMargins(0, 0, 0, 24);
    e->setSpacing(12);
    e->addWidget(header(QStringLiteral("放送予定の番組"), _epgBox));
    _epgRow = new LazyCardRow(QSize(kCardWidth, 144), 170);
    e->addWidget(new ui::HorizontalScrollButtons(_epgRow, kItemExtent, std::nullopt, _epgBox));
    col->addWidget(_epgBox);

    _contentBox = new QWidget(this);
    _contentBox->setObjectName(QStringLiteral("relatedContentRow"));
    auto* c = new QVBoxLayout(_contentBox);
    c->setContentsMargins(0, 0, 0, 24);
    c->setSpacing(12);
    c->addWidget(header(QStringLiteral("録画シリーズ"), _contentBox));
    _contentRow = new LazyCardRow(QSize(kCardWidth, 234), 258);
    c->addWidget(
        new ui::HorizontalScrollButtons(_contentRow, kItemExtent, std::nullopt, _contentBox));
    col->addWidget(_contentBox);

    QPointer<RelatedRowsView> self(this);
    connect(items, &RelatedItems::changed, this, [self] {
        if (self) self->_update();
    });
    // The rows' own Up rule comes before the shell's arrow handling, which filters the
    // application's keys too.
    qApp->installEventFilter(this);
    // Fills the rows from what the items already hold, since a change signalled before the
    // connection was missed.
    _update();
}

RelatedRowsView::~RelatedRowsView() { qApp->removeEventFilter(this); }

// Tells whether the row itself is switched on, which isVisible would deny while a parent is
// hidden.
bool RelatedRowsView::epgRowShown() const { return !_epgBox->isHidden(); }
bool RelatedRowsView::contentRowShown() const { return !_contentBox->isHidden(); }

QList<RelatedEpgCard*> RelatedRowsView::epgCards() const {
    QList<RelatedEpgCard*> out;
    for (QWidget* w : _epgRow->builtCards())
        if (auto* c = qobject_cast<RelatedEpgCard*>(w)) out << c;
    return out;
}

QList<RelatedContentCard*> RelatedRowsView::contentCards() const {
    QList<RelatedContentCard*> out;
    for (QWidget* w : _contentRow->builtCards())
        if (auto* c = qobject_cast<RelatedContentCard*>(w)) out << c;
    return out;
}

// Reaches only the cards built at the moment.
void RelatedRowsView::refreshCards() {
    for (auto* c : epgCards()) c->refresh();
    for (auto* c : contentCards()) c->refresh();
}

void RelatedRowsView::_update() {
    if (!_items) return;
    QPointer<RelatedRowsView> self(this);
    const int epg = static_cast<int>(_items->relatedEpgCount());
    // The programmes are read from the store as their cards are made.
    _epgRow->setCount(
        epg,
        [self](int i, QWidget* parent) -> QWidget* {
            if (!self || !self->_items) return nullptr;
            const auto programme = self->_items->relatedEpgAt(static_cast<size_t>(i));
            // The record has gone or could not be read; its place in the row stays blank.
            if (!programme) return nullptr;
            return new RelatedEpgCard(self->_env.card, *programme,
                                      self->_env.tunerUrl ? self->_env.tunerUrl() : QString(),
                                      parent);
        },
        [self](QWidget* w, int i) {
            if (!self || !self->_items) return;
            auto* c = qobject_cast<RelatedEpgCard*>(w);
            if (!c) return;
            // When the programme can no longer be read, the card keeps what it shows.
            if (const auto programme = self->_items->relatedEpgAt(static_cast<size_t>(i)))
                c->setProgramme(*programme,
                                self->_env.tunerUrl ? self->_env.tunerUrl() : QString());
        });
    const int contents = static_cast<int>(_items->relatedContents().size());
    _contentRow->setCount(
        contents,
        [self](int i, QWidget* parent) -> QWidget* {
            if (!self || !self->_items) return nullptr;
            const auto& list = self->_items->relatedContents();
            if (i >= list.size()) return nullptr;
            return new RelatedContentCard(self->_env.card, list[i], parent);
        },
        [self](QWidget* w, int i) {
            if (!self || !self->_items) return;
            const auto& list = self->_items->relatedContents();
            if (auto* c = qobject_cast<RelatedContentCard*>(w); c && i < list.size())
                c->setContent(list[i]);
        });
    // A row without entries is hidden together with its header, and the whole view goes when both
    // are empty.
    _epgBox->setVisible(epg > 0);
    _contentBox->setVisible(contents > 0);
    setVisible(epg > 0 || contents > 0);
}

bool RelatedRowsView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // Arrow keys can carry the keypad flag, so it is ignored; with any other modifier Up is left
    // alone.
    if (k->key() != Qt::Key_Up || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget* focused = QApplication::focusWidget();
    // One key press reaches the filter once per object on its way; act on the first.
    if (!focused || watched != focused) return false;
    const bool inEpg = _epgBox->isAncestorOf(focused);
    const bool inContents = _contentBox->isAncestorOf(focused);
    if (!inEpg && !inContents) return false;
    // With programmes above, Up from the recordings is left to the handling that follows.
    if (inContents && _items && _items->relatedEpgCount() > 0) return false;
    // The key is consumed only if the callback is set and reports success; otherwise it travels on
    // as usual.
    return _env.focusDescriptionToggle && _env.focusDescriptionToggle();
}

}  // namespace korvane::detail

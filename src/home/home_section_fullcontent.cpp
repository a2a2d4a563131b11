/*
 * Shows the recordings as series groups in a sideways grid of three rows, with genre chips that
 * narrow it. A change of the recordings list reaches _follow, which decides whether the changed
 * recordings can be swapped in place or the groups must be worked out anew, and _schedule puts
 * that work off to a later turn of the event loop. _rebuild then either patches GroupedItemModel
 * or sorts, filters and groups the whole list and hands the model a new set. GroupedItemButton
 * paints each group from the model's roles, and a click or activation in the grid ends in
 * openGroup.
 */
#include "home/home_section_fullcontent.h"

#include "app/themes.h"
#include "home/ranking_section_frame.h"
#include "library/group_detail_opener.h"
#include "store/db/map_value.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/store_providers.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/scroll_into_view.h"
#include "ui/ui_env.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace korvane::home {

namespace {

// fromRgba reads the value as alpha, red, green, blue, so the leading FF makes the colour opaque.
const QColor kGrey = QColor::fromRgba(0xFF7A7882);

}  // namespace

// A genre that is missing or not an integer is treated as code 0. The chips and the filter in
// _rebuild both go through here, so a recording is always found under the chip it produced.
int recordingMajorGenre(const QVariantMap& map) {
    const QVariant genre = map.value(QStringLiteral("genre"));
    return store::majorGenre(store::map_value::isInteger(genre) ? genre.toLongLong() : 0);
}

// The chip for all genres comes first, even for an empty list; the others follow in the order
// their genre first appears. The scan ends at the sixteenth different genre, which spares reading
// the rest of a long list. A genre without a name gets "-".
QList<GenreChip> recordingGenreChips(const QList<QVariantMap>& list) {
    QList<GenreChip> chips{{kAllGenres, QStringLiteral("すべて")}};
    QSet<int> seen;
    for (const QVariantMap& m : list) {
        const int g = recordingMajorGenre(m);
        if (seen.contains(g)) continue;
        seen.insert(g);
        chips << GenreChip{g, store::majorGenreName(g).value_or(QStringLiteral("-"))};
        if (seen.size() == 16) break;
    }
    return chips;
}

// ---- model ------------------------------------------------------------------------------

void GroupedItemModel::setGroups(std::shared_ptr<store::SeriesGroups> groups) {
    // _titles is keyed by row and _where holds group and item positions, so both are stale once
    // the groups change and have to be emptied inside the reset. The pointer must not be null, as
    // rowCount dereferences it.
    beginResetModel();
    _groups = std::move(groups);
    _titles.clear();
    _where.clear();
    endResetModel();
}

// Swaps one recording without a reset, so the view keeps its scroll and current cell. The new map
// must carry the same key and belong at the same place: neither the order nor the cached positions
// and titles are updated here. _follow lets through only recordings for which key, title, genre
// and start time are unchanged.
void GroupedItemModel::replaceContent(const QVariantMap& map) {
    if (_where.isEmpty()) {
        // Where each recording stands, worked out once per set of groups.
        for (int g = 0; g < int(_groups->size()); ++g) {
            const auto& list = (*_groups)[g].second;
            for (int i = 0; i < list.size(); ++i)
                _where.insert(list[i].value(QStringLiteral("key")).toString(), {g, i});
        }
    }
    const auto it = _where.constFind(map.value(QStringLiteral("key")).toString());
    // A recording outside the chosen genre is in none of the groups, so its change has nothing to
    // update here.
    if (it == _where.constEnd()) return;
    (*_groups)[it->first].second[it->second] = map;
    emit dataChanged(index(it->first), index(it->first));
}

// A valid parent is one of the groups, and a flat list has no children under its items.
int GroupedItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_groups->size());
}

QVariant GroupedItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_groups->size())) return {};
    const auto& [key, group] = (*_groups)[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case titleRole: {
            // Only the groups painted need their title.
            auto it = _titles.find(index.row());
            if (it == _titles.end())
                it = _titles.insert(index.row(), store::content_list_helper::getGroupTitle(group));
            return *it;
        }
        case countRole:
            return int(group.size());
        // This is the series key the group was formed by, not the key of a recording.
        case keyRole:
            return key;
        default:
            return {};
    }
}

// ---- button -----------------------------------------------------------------------------

void GroupedItemButton::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The view paints its cells with one painter, so the opacity, pen and font set here would
    // carry over to the next cell without the save and restore.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ui::themeOf(option.widget);
    const QColor back = MyAppTheme::mainBackColor(theme);
    // 16 of the column's inset on the left, 5 of padding all round.
    const QRectF box(option.rect.left() + 16 + 5, option.rect.top() + 5, 288, 68);
    p->fillRect(box, back);
    // Two thinner and narrower strips below the box make it look like a stack. The lower one ends
    // 8 below the box, 81 from the top of the cell, so a lower cell would cut it off.
    p->setOpacity(0.7);
    p->fillRect(QRectF(box.left() + 4, box.bottom() + 2, 280, 2), back);
    p->fillRect(QRectF(box.left() + 8, box.bottom() + 6, 272, 2), back);
    p->setOpacity(1);

    QFont cf = option.font;
    cf.setPixelSize(12);
    cf.setWeight(QFont::Medium);
    const QString count =
        QString::number(index.data(GroupedItemModel::countRole).toInt()) + QStringLiteral("件");
    // The count is measured first because the title gets the width it leaves: a count 30 wide
    // gives 288 - 16 - 8 - 30 - 8 = 226 for each title line.
    const QFontMetricsF cm(cf);
    const double countW = cm.horizontalAdvance(count);
    p->setFont(cf);
    p->setPen(kGrey);
    p->drawText(
        QRectF(box.right() - 8 - countW, box.bottom() - 8 - cm.height(), countW, cm.height()),
        Qt::AlignRight | Qt::AlignBottom, count);

    QFont tf = option.font;
    tf.setPixelSize(16);
    tf.setWeight(QFont::Medium);
    p->setFont(tf);
    p->setPen(MyAppTheme::colorBTWhite(theme));
    const QRectF text(box.left() + 16, box.top(), box.width() - 16 - 8 - countW - 8, box.height());
    const QFontMetricsF tm(tf);
    const QString title = index.data(GroupedItemModel::titleRole).toString();
    // Two lines at most, the second cut with an ellipsis.
    QString first = title;
    QString second;
    if (tm.horizontalAdvance(first) > text.width()) {
        // Characters are taken off the end until the first line fits, and the second line starts
        // exactly where the first was cut. At least one character stays, so the loop ends even
        // when the width is too small for any text.
        int cut = int(first.size());
        while (cut > 1 && tm.horizontalAdvance(first.left(cut)) > text.width()) --cut;
        second = tm.elidedText(first.mid(cut), Qt::ElideRight, text.width());
        first = first.left(cut);
    }
    const double lh = tm.height() * 1.3;
    // One line starts half a line above the middle of the box and two start a full line above it,
    // so either is centred. With a line height of 24 and the middle at 34, that is 22 for one line
    // and 10 for two.
    const double top = box.center().y() - (second.isEmpty() ? lh / 2 : lh);
    p->drawText(QRectF(text.left(), top, text.width(), lh), Qt::AlignLeft | Qt::AlignVCenter,
                first);
    if (!second.isEmpty())
        p->drawText(QRectF(text.left(), top + lh, text.width(), lh),
                    Qt::AlignLeft | Qt::AlignVCenter, second);

    // The pen is 4 wide and runs along a rectangle 2 outside the box, so the outline covers 0 to 4
    // beyond the edge. It leaves the box's content free and fits in the padding of 5.
    const bool highlighted = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (highlighted) {
        p->setPen(QPen(Qt::white, 4));
        p->setBrush(Qt::NoBrush);
        p->drawRect(box.adjusted(-2, -2, 2, 2));
    }
    p->restore();
}

// ---- grid -------------------------------------------------------------------------------

LazyVertical3xScrollList::LazyVertical3xScrollList(QWidget* parent)
    : QListView(parent), _model(new GroupedItemModel(this)) {
    setObjectName(QStringLiteral("LazyVertical3xScrollList"));
    setModel(_model);
    setItemDelegate(new GroupedItemButton(this));
    // Top to bottom, wrapping after three: group i in row i mod 3. Uniform sizes keep the
    // layout a matter of arithmetic and the paint to the columns in view.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    // Batched layout places up to the batch size of items in one pass and returns to the event
    // loop before the next, so a very long list does not block the interface while its first
    // groups can already be used.
    setLayoutMode(QListView::Batched);
    setBatchSize(3000);
    setSpacing(0);
    // Groups are opened, not selected. The current index still moves with the keys, and the focus
    // outline in paint depends on that.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Hover has to reach the viewport for the view to set the mouse-over state that paint turns
    // into the outline.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Three cells and the pixel the view's wrap test keeps below the last one.
    setFixedHeight(ui::isTv() ? 266 : 3 * GroupedItemButton::kCellHeight + 1);
}

// Groups run down each column, so row 1 of column 2 is group 2 * 3 + 1 = 7. The row must be 0 to
// 2, since a 3 would name the first group of the next column; a place past the last group gives
// -1.
int LazyVertical3xScrollList::groupAt(int row, int column) const {
    const int i = column * 3 + row;
    return i < _model->rowCount() ? i : -1;
}

// Rounds up so that a partly filled column counts: 7 groups give 9 / 3 = 3, and none give 2 / 3 =
// 0.
int LazyVertical3xScrollList::columnCount() const { return (_model->rowCount() + 2) / 3; }

// On TV the hint is ignored and the cell is brought to a set place in the viewport by an
// animation. Elsewhere the list view's own scrolling applies.
void LazyVertical3xScrollList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!ui::isTv() || !index.isValid()) {
        QListView::scrollTo(index, hint);
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const QRect cell = visualRect(index);
    // visualRect is relative to the viewport, so the bar's value is added to get the cell's place
    // in the whole strip.
    ui::animateScroll(bar,
                      ui::alignedScrollValue(cell.left() + bar->value(), cell.width(),
                                             viewport()->width(), 0.35, bar->maximum()),
                      std::chrono::milliseconds(75));
}

void LazyVertical3xScrollList::focusInEvent(QFocusEvent* e) {
    QListView::focusInEvent(e);
    if (!ui::isTv()) return;
    // The feed brings the grid into view as the remote enters it.
    ui::scrollIntoView(this);
}

void LazyVertical3xScrollList::wheelEvent(QWheelEvent* e) {
    // The list view turns a vertical wheel into a sideways scroll of a grid flowing top to
    // bottom, which would hold the feed's scroll for as long as the grid can move.
    QPoint angle = e->angleDelta();
    QPoint pixels = e->pixelDelta();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Shift turns a vertical wheel sideways. The pixel delta is turned along with the angle,
    // because the step below prefers pixels. An event that already has a sideways part is left as
    // it is.
    if (shift && angle.x() == 0) {
        angle = QPoint(angle.y(), 0);
        pixels = QPoint(pixels.y(), 0);
    }
    // A mainly vertical movement is ignored so that it travels on to the parent and scrolls the
    // page.
    if (angle.x() == 0 || std::abs(angle.y()) > std::abs(angle.x())) {
        e->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    // Pixel deltas move the grid one to one. A usual wheel notch is an angle of 120, which moves a
    // third of a column.
    const int step =
        pixels.x() != 0 ? pixels.x() : angle.x() * GroupedItemButton::kColumnWidth / 360;
    bar->setValue(before - step);
    // At an end the wheel goes on to the page.
    e->setAccepted(bar->value() != before);
}

// ---- section ----------------------------------------------------------------------------

HomeSectionFullContents::HomeSectionFullContents(Params params, QWidget* parent)
    : QWidget(parent), _p(std::move(params)) {
    setObjectName(QStringLiteral("HomeSectionFullContents"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 30);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("録画リスト"), this);
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setContentsMargins(16, 0, 0, 0);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setBold(true);
    title->setFont(f);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, QColor(0xEC, 0xED, 0xEE));
    title->setPalette(pal);
    column->addWidget(title);

    _empty = new QLabel(QStringLiteral("録画番組がありません。"), this);
    _empty->setObjectName(QStringLiteral("fullContentsEmpty"));
    _empty->setContentsMargins(16, 8, 0, 0);
    _empty->setFixedHeight(52);
    _empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont ef = _empty->font();
    ef.setPixelSize(12);
    ef.setWeight(QFont::Medium);
    _empty->setFont(ef);
    QPalette ep = _empty->palette();
    ep.setColor(QPalette::WindowText, kGrey);
    _empty->setPalette(ep);
    column->addWidget(_empty);

    // The chip callback checks this pointer, so a press that arrives after the section is gone
    // does nothing.
    QPointer<HomeSectionFullContents> self(this);
    _chips = new GenreChipRow(
        [self](int v) {
            if (self) self->selectGenre(v);
        },
        GenreChipRow::Look::grid);
    auto* chipArea = rankingScrollRow(_chips, this);
    chipArea->setFixedHeight(GenreChipRow::kGridHeight);
    _chipBox = new QWidget(this);
    auto* cb = new QVBoxLayout(_chipBox);
    cb->setContentsMargins(0, 20, 0, 20);
    cb->addWidget(new ui::HorizontalScrollButtons(chipArea, std::nullopt));
    column->addWidget(_chipBox);

    _grid = new LazyVertical3xScrollList(this);
    _gridButtons = new ui::HorizontalScrollButtons(_grid, double(GroupedItemButton::kColumnWidth));
    // The grid fixed its height in its own constructor, so it can be read here before any layout
    // has run.
    _gridButtons->setFixedHeight(_grid->height());
    column->addWidget(_gridButtons);
    connect(_grid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { openGroup(i.row()); });
    connect(_grid, &QAbstractItemView::activated, this,
            [this](const QModelIndex& i) { openGroup(i.row()); });

    connect(&_p.scope->read(contentListProvider), &NotifierBase::changed, this,
            [this] { _follow(); });
    // The chips and the grid stay hidden until the first _rebuild, queued just below, knows
    // whether there is anything to show.
    _chipBox->hide();
    _gridButtons->hide();
    _schedule();
}

// Rebuilds at once, without waiting for the queue. The new value differs from _lastSelected, which
// forces the full path; pressing the same genre again leaves the groups alone unless a full
// rebuild is already due.
void HomeSectionFullContents::selectGenre(int value) {
    _selected = value;
    _rebuild();
}

void HomeSectionFullContents::_schedule() {
    if (_pending) return;
    _pending = true;
    QPointer<HomeSectionFullContents> self(this);
    // Many changes in one turn queue a single call. If selectGenre or rebuildNow has done the work
    // in between, _pending is false again and the queued call does nothing.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->_pending) self->_rebuild();
        },
        Qt::QueuedConnection);
}

void HomeSectionFullContents::rebuildNow() { _rebuild(); }

// The name is extracted once per title and kept across rebuilds. The reference points into the
// cache, so use or copy it before the next call, whose insert may move the entries.
const QString& HomeSectionFullContents::_seriesKey(const QString& title) {
    auto it = _seriesKeys.find(title);
    if (it == _seriesKeys.end()) it = _seriesKeys.insert(title, store::extractGroupName(title));
    return *it;
}

// Has to run on each change as it comes, because lastChange and previous describe one change only.
// In place means that nothing was removed or appended and that each replaced recording keeps the
// fields that identify, group, filter and order it. A new resume position qualifies, while a new
// title may move the recording to another series and needs the full path.
void HomeSectionFullContents::_follow() {
    const auto& list = _p.scope->read(contentListProvider);
    const auto step = _cursor.step(list);
    if (step == store::ContentListCursor::Step::none) return;
    const store::ContentListChange& change = list.lastChange();
    bool inPlace = step == store::ContentListCursor::Step::patch && !_needFull &&
                   change.removed.isEmpty() && change.appendedFrom == list.value().size();
    for (qsizetype i = 0; inPlace && i < change.replaced.size(); ++i) {
        const qsizetype p = change.replaced[i];
        const QVariantMap& was = list.previous()[p];
        const QVariantMap& now = list.value()[p];
        for (const char* k : {"key", "title", "genre", "start_time"})
            inPlace = inPlace && was.value(QLatin1String(k)) == now.value(QLatin1String(k));
        if (inPlace) _replaced << now;
    }
    // One change that does not fit spoils the whole turn: _needFull holds until _rebuild, and the
    // recordings gathered so far are dropped since the full path reads them from the list anyway.
    if (!inPlace) {
        _needFull = true;
        _replaced.clear();
    }
    _schedule();
}

void HomeSectionFullContents::_rebuild() {
    _pending = false;
    const auto& list = _p.scope->read(contentListProvider);
    // The cheap path applies the gathered recordings in the order they came, so the last of
    // several changes to one recording wins.
    if (!_needFull && _lastSelected == _selected) {
        for (const QVariantMap& m : std::as_const(_replaced)) _model()->replaceContent(m);
        _replaced.clear();
        return;
    }
    _needFull = false;
    _replaced.clear();
    _cursor.sync(list);
    const QList<QVariantMap>& all = list.value();
    _lastSelected = _selected;
    ++_derivations;
    // The chips come from the whole list, not the filtered one, so choosing a genre does not take
    // the other genres' chips away.
    _chips->setChips(recordingGenreChips(all), _selected);
    // Newest first, as positions into the provider's list (shared by every reader, never
    // sorted in place); each start read once.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QDateTime t = all[i].value(QStringLiteral("start_time")).toDateTime();
        // A recording without a readable start gets the lowest value and sorts last. The sort is
        // stable, so equal starts keep the list's order.
        order.emplace_back(t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                           i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    auto groups = std::make_shared<store::SeriesGroups>();
    // Maps a series key to its index in groups. As the recordings arrive newest first, a group
    // stands where its newest recording puts it: A on the 3rd, B on the 2nd and A on the 1st give
    // A with two recordings, then B with one.
    QHash<QString, qsizetype> at;
    for (const auto& [start, i] : order) {
        const QVariantMap& m = all[i];
        if (_selected != kAllGenres && recordingMajorGenre(m) != _selected) continue;
        const QString& key = _seriesKey(m.value(QStringLiteral("title")).toString());
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.insert(key, qsizetype(groups->size()));
            groups->emplace_back(key, QList<QVariantMap>{});
        }
        (*groups)[*it].second << m;
    }
    const bool none = groups->empty();
    // The scroll and the current row are read before setGroups, because the model's reset clears
    // the current index.
    const int offset = _grid->horizontalScrollBar()->value();
    // The focus stays at its place in the grid, as the scroll does.
    const int current = _grid->hasFocus() ? _grid->currentIndex().row() : -1;
    _model()->setGroups(std::move(groups));
    _grid->horizontalScrollBar()->setValue(offset);
    // The row is held to the last group when there are fewer now: row 8 with 5 groups left becomes
    // row 4. NoUpdate moves the current index without selecting anything. A grid without focus
    // gets no current index back.
    if (current >= 0 && _model()->rowCount() > 0)
        _grid->selectionModel()->setCurrentIndex(
            _model()->index(std::min(current, _model()->rowCount() - 1)),
            QItemSelectionModel::NoUpdate);
    _empty->setVisible(none);
    _chipBox->setVisible(!none);
    _gridButtons->setVisible(!none);
}

// The position is the model row that was clicked or activated, which is also the index in the
// groups; one out of range is ignored. The request holds the group's recordings as currently
// shown, so with a genre chosen it has only those of that genre.
void HomeSectionFullContents::openGroup(int position) {
    const auto& gs = groups();
    if (position < 0 || position >= int(gs.size())) return;
    const auto& [key, contents] = gs[position];
    library::GroupDetailRequest r;
    r.groupKey = key;
    r.groupTitle = store::content_list_helper::getGroupTitle(contents);
    r.contents = contents;
    r.onLinkPressed = _p.onPlay;
    (void)_p.scope->read(library::groupDetailOpenerProvider).openGroupDetail(this, *_p.scope, r);
}

}  // namespace korvane::home

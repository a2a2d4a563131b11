/*
 * Shows recordings, or the series that group them, as a list whose rows are painted instead of
 * being widgets. The model compares each new list with the one it holds and tells the view the
 * smallest change it can prove: rows changed, rows removed, or a reset. The delegate paints a row
 * from the model, the providers and the view's own state, and asks for likes and thumbnails as it
 * goes. The view turns clicks and keys into calls on a card object built for that row on demand.
 * Painting, hit testing and menu placement share the same layout functions, so their arguments
 * must agree.
 */
#include "library/content_list_rows.h"

#include "app/focus/directional_focus.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "core/providers.h"
#include "library/content_card.h"
#include "library/group_card.h"
#include "library/group_item.h"
#include "store/db/map_value.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/library_providers.h"
#include "store/recordings/video_item_thumbnail.h"
#include "ui/active_menu.h"
#include "ui/easing.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace korvane::library {

using ui::PopupMenuOption;

namespace {

// Calls `remove(first, last)` for each run of neighbouring positions in `gone` (ascending),
// from the back, so the positions still to come stay valid.
template <typename Remove>
void forEachRunFromBack(const QList<qsizetype>& gone, Remove remove) {
    // The body moves k itself, over a whole run at a time. With gone = {1, 2, 5} the calls are
    // remove(5, 5) and then remove(1, 2); from the front, the first removal would shift row 5 to
    // 3.
    for (qsizetype k = gone.size() - 1; k >= 0;) {
        const qsizetype last = gone[k];
        qsizetype first = last;
        while (k > 0 && gone[k - 1] == first - 1) first = gone[--k];
        --k;
        remove(first, last);
    }
}

// Compares by shared storage and not by value, which costs one pointer test per map. Two equal
// maps built separately count as different; the price is a row told as changed without need, never
// a change that goes unseen.
bool sameItems(const QList<QVariantMap>& a, const QList<QVariantMap>& b) {
    if (a.isSharedWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a[i].isSharedWith(b[i])) return false;
    return true;
}

// A missing or non-integer key gives nullopt. Such a recording can't be recognised again in a new
// list, and nothing is cached or asked for under its name.
std::optional<qint64> keyOf(const QVariantMap& m) {
    const QVariant v = m.value(QStringLiteral("key"));
    if (!store::map_value::isInteger(v)) return std::nullopt;
    return v.toLongLong();
}

// A content row is looked at afresh each time, while a series row keeps its answer in
// row.recording. This runs on every pulse step for the visible rows, and a series may hold many
// items.
bool rowRecording(const LibraryRow& row, bool series) {
    auto recording = [](const QVariantMap& m) {
        const auto* o = store::contentOrigin(m);
        return o && o->krrecordingstate();
    };
    if (!series) return recording(row.content);
    // Holds only as long as row.items stays the same, so whoever replaces the items must reset
    // this too.
    if (!row.recording) row.recording = std::any_of(row.items.begin(), row.items.end(), recording);
    return *row.recording;
}

}  // namespace

// ---- the model --------------------------------------------------------------------------

std::optional<qint64> LibraryRow::contentKey() const {
    // Looked up once per row and kept. This is sound because a row's content is never edited in
    // place: a changed recording gets a new LibraryRow.
    if (!_contentKey) _contentKey = keyOf(content);
    return *_contentKey;
}

// Updates in place if the series keys match one for one, and leaves the rest to _apply(): a switch
// from the contents view, series that came or went, or a new order.
void ContentListModel::setSeries(const store::SeriesGroups& groups) {
    // The same series in the same order: the series whose recordings changed alone.
    if (_series && qsizetype(groups.size()) == _rows.size()) {
        // Two empty lists also count as the same, so an empty series view given no groups again
        // signals nothing.
        bool same = true;
        for (size_t i = 0; i < groups.size() && same; ++i)
            same = groups[i].first == _rows[qsizetype(i)].seriesKey;
        if (same) {
            for (size_t i = 0; i < groups.size(); ++i) {
                LibraryRow& row = _rows[qsizetype(i)];
                if (sameItems(row.items, groups[i].second)) continue;
                row.items = groups[i].second;
                // The title and the recording flag are both derived from the items. They must go
                // before dataChanged is sent, or a listener could read the old ones.
                row.keyName.reset();
                row.recording.reset();
                const QModelIndex at = index(int(i));
                emit dataChanged(at, at);
                ++_rowChanges;
            }
            return;
        }
    }
    QList<LibraryRow> rows;
    rows.reserve(static_cast<qsizetype>(groups.size()));
    for (const auto& [key, items] : groups) {
        LibraryRow r;
        r.seriesKey = key;
        r.items = items;
        rows.push_back(std::move(r));
    }
    _apply(true, std::move(rows));
}

// Tries the cheapest answer first: the very same list does nothing, the same keys in order give
// dataChanged, a shorter list with the same order gives row removals, and the rest is a reset.
// Throughout, _made must have one slot for each entry of _contents.
void ContentListModel::setContents(const QList<QVariantMap>& contents) {
    if (!_series && contents.isSharedWith(_contents)) return;
    // The same rows in the same order, a few recordings changed: those rows alone.
    if (!_series && contents.size() == _contents.size()) {
        QList<qsizetype> changed;
        bool same = true;
        for (qsizetype i = 0; i < contents.size() && same; ++i) {
            // A map that is still shared is surely unchanged, so it passes even without a key. A
            // map that differs needs an integer key equal to the old one; otherwise the row can't
            // be shown to be the same recording.
            if (contents[i].isSharedWith(_contents[i])) continue;
            // rowAt() still answers from the old _contents here, so the comparison has to be
            // finished before the list is replaced.
            const auto key = rowAt(int(i)).contentKey();
            same = key.has_value() && keyOf(contents[i]) == key;
            changed.push_back(i);
        }
        if (same) {
            _contents = contents;
            for (qsizetype i : changed) {
                // Drops the row made from the old content, together with its kept key, so that the
                // next rowAt() builds it from the new one. This has to come before the signal, as
                // a listener may read the row at once.
                _made[size_t(i)].reset();
                const QModelIndex at = index(int(i));
                emit dataChanged(at, at);
                ++_rowChanges;
            }
            return;
        }
    }
    // Recordings deleted: their rows are removed as such, and the view keeps its place.
    if (!_series && contents.size() < _contents.size()) {
        // One pass finds whether the new list is the old one with entries taken out. Old keys 1,
        // 2, 3, 4 and new keys 1, 4: row 0 is kept, rows 1 and 2 are gone, row 3 is kept, which
        // gives a single removal of rows 1 to 2. An old row without a key always counts as gone,
        // so a list that still holds one ends in the reset below.
        QList<qsizetype> gone;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < _contents.size(); ++i) {
            const auto key = rowAt(int(i)).contentKey();
            if (kept < contents.size() && key &&
                (contents[kept].isSharedWith(_contents[i]) || keyOf(contents[kept]) == key))
                ++kept;
            else
                gone.push_back(i);
        }
        // Only if each new entry found its partner is this a pure removal. An empty new list
        // passes as well: all rows are then removed, without a reset.
        if (kept == contents.size()) {
            forEachRunFromBack(gone, [this](qsizetype first, qsizetype last) {
                // _contents and _made shrink together between begin and end: rowCount() reads the
                // one and rowAt() indexes the other.
                beginRemoveRows({}, int(first), int(last));
                _contents.remove(first, last - first + 1);
                _made.erase(_made.begin() + first, _made.begin() + last + 1);
                endRemoveRows();
                ++_removals;
            });
            // What is left may have changed too.
            setContents(contents);
            // The repeated call goes one level deep: the sizes are now equal and the rows match in
            // order, so it can't come back to this branch.
            return;
        }
    }
    // Anything else: the rows again. A row is made when it is first read, so thousands of
    // recordings cost their list, not a row each.
    beginResetModel();
    // _series decides which store is in use, _rows for series or _contents with _made for
    // recordings. The switch and the clearing of the other store happen inside the reset, so the
    // view never sees them half done.
    _series = false;
    _rows.clear();
    _contents = contents;
    _made.clear();
    _made.resize(size_t(contents.size()));
    endResetModel();
    ++_resets;
}

// Does not check the range; callers compare with rowCount() first. The reference for a recording
// stays good until that row is changed, removed or reset, because each row sits in its own
// allocation and does not move when others are erased.
const LibraryRow& ContentListModel::rowAt(int row) const {
    if (_series) return _rows[row];
    auto& made = _made[size_t(row)];
    if (!made) {
        made = std::make_unique<LibraryRow>();
        made->content = _contents[row];
    }
    return *made;
}

// Returns false without touching anything unless the new rows are a strictly shorter selection of
// the current ones in the same order. It only removes; differences within the rows that stay are
// left to _apply().
bool ContentListModel::_removeMissing(bool series, const QList<LibraryRow>& rows) {
    if (series != _series || rows.size() >= _rows.size()) return false;
    // The new rows must be the current ones in their order with some taken out.
    QList<qsizetype> gone;
    // kept is both the number of matches and the next new row to look for. From series a, b, c, d
    // to b, d, rows 0 and 2 are gone, and row 2 is removed before row 0.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (kept < rows.size() && sameRow(series, _rows[i], rows[kept]))
            ++kept;
        else
            gone.push_back(i);
    }
    if (kept != rows.size()) return false;
    forEachRunFromBack(gone, [this](qsizetype first, qsizetype last) {
        beginRemoveRows({}, int(first), int(last));
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        ++_removals;
    });
    return true;
}

// Tells whether two rows stand for the same thing, not whether they look the same. Recordings
// without a key are never the same row, not even when compared with themselves.
bool ContentListModel::sameRow(bool series, const LibraryRow& a, const LibraryRow& b) {
    if (series) return a.seriesKey == b.seriesKey;
    const auto key = a.contentKey();
    return key && key == b.contentKey();
}

void ContentListModel::_apply(bool series, QList<LibraryRow> rows) {
    // Rows that left (recordings deleted) are removed as such: the view keeps its place and
    // the rest of the rows.
    (void)_removeMissing(series, rows);
    // Checked whether or not rows were removed. After a removal the lists match row for row and
    // only the changed ones are left to tell; if none was possible, a difference in length, kind
    // or order leads to the reset.
    bool same = series == _series && rows.size() == _rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i) same = sameRow(series, rows[i], _rows[i]);
    if (!same) {
        beginResetModel();
        _series = series;
        _rows = std::move(rows);
        _contents.clear();
        _made.clear();
        endResetModel();
        ++_resets;
        return;
    }
    // The same rows: only those whose recordings changed are told.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        LibraryRow& old = _rows[i];
        const bool changed = series ? !sameItems(old.items, rows[i].items)
                                    : !old.content.isSharedWith(rows[i].content);
        if (!changed) continue;
        // The whole row is replaced, so the title and recording flag kept in the old one go with
        // it.
        old = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at);
        ++_rowChanges;
    }
}

int ContentListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(_series ? _rows.size() : _contents.size());
}

QVariant ContentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LibraryRow& r = rowAt(index.row());
    // The delegate draws the cards without asking for these roles; they give the rows a text for
    // accessibility tools and other readers of the model.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _series ? keyNameOf(index.row()) : r.content.value(QStringLiteral("title"));
    return {};
}

// Returns -1 for an unknown key, and also whenever the list shows recordings instead of series.
int ContentListModel::rowOfSeries(const QString& key) const {
    if (!_series) return -1;
    for (qsizetype i = 0; i < _rows.size(); ++i)
        if (_rows[i].seriesKey == key) return int(i);
    return -1;
}

// Searches from the top and makes each recording row it passes, so a late match or a miss in a
// long list gives up the saving of making rows on first read.
int ContentListModel::rowOfContent(qint64 key) const {
    for (int i = 0; i < rowCount(); ++i)
        if (rowAt(i).contentKey() == key) return i;
    return -1;
}

// The title is worked out from all items of the series once and then kept until the items change.
// It is meant for series rows, which are the ones that have items.
QString ContentListModel::keyNameOf(int row) const {
    const LibraryRow& r = rowAt(row);
    if (!r.keyName) r.keyName = store::content_list_helper::getGroupTitle(r.items);
    return *r.keyName;
}

// ---- the delegate -----------------------------------------------------------------------

ContentListDelegate::ContentListDelegate(ContentListRows* view)
    : QStyledItemDelegate(view), _view(view) {}

// The same height for each row, which the view's uniform item sizes rely on.
QSize ContentListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {_view->viewport()->width(), _view->rowHeight()};
}

// Paints one of three kinds of row: a series card, a group page row or a plain recording card. The
// choice must follow the same tests as rowHeight() and _click(), or a card would be drawn into a
// space, or clicked by a layout, of another kind.
void ContentListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    ContentListModel* model = _view->rows();
    if (!index.isValid() || index.row() >= model->rowCount()) return;
    ProviderScope& scope = _view->scope();
    // The providers can't be read once their scope is gone, so the row stays empty.
    if (scope.isDisposed()) return;
    const LibraryRow& row = model->rowAt(index.row());
    const bool tv = ui::isTv();
    const double s = _view->scale();
    // Full viewport width from x = 0, the same rectangle that rowRect() gives for clicks and
    // menus.
    const QRectF rect(0, option.rect.top(), _view->viewport()->width(), option.rect.height());
    const ThemeData& theme = ui::themeOf(_view);
    ContentCardState state;
    state.selectionMode = scope.read(store::selectionModeProvider).value();
    state.hovered = !tv && _view->hoveredRow() == index.row();
    // On TV the open menu holds the focus, so the menu's row is named separately to keep it
    // highlighted. Hover exists on the desktop only.
    state.highlighted = tv && ((_view->hasFocus() && _view->currentIndex() == index) ||
                               _view->menuRow() == index.row());
    state.narrow = _view->narrow();
    state.pulse = _view->pulse();
    const auto& selected = scope.read(store::selectedContentIdsProvider).value();
    p->setRenderHint(QPainter::Antialiasing);
    if (model->seriesView()) {
        const GroupCardLook look =
            groupCardLook(row.seriesKey, model->keyNameOf(index.row()), row.items);
        state.selected = selected.contains(store::SelectionId::ofSeries(row.seriesKey));
        if (look.isRecording) _view->notePaintedRecording();
        GroupCardPainter::paint(*p, GroupCardPainter::layout(rect, state.selectionMode, tv, s),
                                look, state, _view->font(), theme);
        return;
    }
    if (_view->groupRows()) {
        const ContentCardLook look = contentCardLook(row.content);
        GroupItemState gs;
        gs.hovered = state.hovered;
        gs.highlighted = state.highlighted;
        gs.first = index.row() == 0;
        gs.pulse = state.pulse;
        // Likes and thumbnails are requested by key, so a recording without one is painted without
        // asking for either.
        if (look.key) {
            auto likes = _view->likesOf(row.content);
            likes->fetch(scope);
            gs.likes = likes->state();
        }
        ContentCardThumbnail& thumbnail = _view->thumbnailOf(row.content);
        thumbnail.setParams(look.thumbnailText, look.playable);
        // Asking again on each repaint costs nothing: askThumbnail() lets a key through once.
        if (look.needThumbnail && look.key) _view->askThumbnail(*look.key);
        if (look.isRecording) _view->notePaintedRecording();
        GroupItem::paint(*p, GroupItem::layout(rect, tv, s), row.content, gs, thumbnail,
                         scope.read(dovPresentProgramsUnifiedRankingProvider).value(),
                         _view->font(), theme);
        return;
    }
    const ContentCardLook look = contentCardLook(row.content);
    // The key is tested first because it is dereferenced next; a card without a key never shows as
    // selected.
    state.selected = look.key && selected.contains(store::SelectionId::ofContent(*look.key));
    // Likes and thumbnails are asked for the rows painted, and only for them.
    if (look.key) {
        auto likes = _view->likesOf(row.content);
        likes->fetch(scope);
        state.likes = likes->state();
    }
    ContentCardThumbnail& thumbnail = _view->thumbnailOf(row.content);
    thumbnail.setParams(look.thumbnailText, look.playable);
    if (look.needThumbnail && look.key) _view->askThumbnail(*look.key);
    if (look.isRecording) _view->notePaintedRecording();
    ContentCardPainter::paint(*p, ContentCardPainter::layout(rect, state, tv, s), look, state,
                              &thumbnail, _view->font(), theme);
}

// ---- the view ---------------------------------------------------------------------------

ContentListRows::ContentListRows(ProviderScope& scope, PlayCallback onLinkPressed, QWidget* parent)
    : QListView(parent),
      _scope(scope),
      _onLinkPressed(std::move(onLinkPressed)),
      _model(new ContentListModel(this)),
      _delegate(new ContentListDelegate(this)),
      _menu(new ui::MenuController(this)),
      _anchor(new QWidget(viewport())) {
    setObjectName(QStringLiteral("contentListRows"));
    setModel(_model);
    setItemDelegate(_delegate);
    // The view measures one row and uses that size for all. A change of row height therefore goes
    // unnoticed until _relayout() resets the view.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and hover would not work.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    // Rows are not widgets, so this hidden child is moved to where a menu should open and serves
    // as the widget the menu is attached to. It must let the mouse through to the rows.
    _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    _anchor->hide();
    // On the desktop the list takes no focus and works by mouse alone. On TV it must take focus to
    // receive keys, and the properties tell the focus code which arrow keys it handles itself.
    if (ui::isTv()) {
        setFocusPolicy(Qt::StrongFocus);
        // The list moves its own focus between rows and hands Left to the shell's menu.
        setProperty(focus::kHandlesArrowKeysProperty, true);
        setProperty(focus::kHandlesLeftKeyProperty, true);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    auto repaint = [this] { viewport()->update(); };
    connect(&scope.read(programLikesProvider), &NotifierBase::changed, this, repaint);
    connect(&scope.read(store::selectionModeProvider), &NotifierBase::changed, this, [this] {
        // The group page's rows change kind (and height) with selection mode.
        if (_groupPage) _relayout();
        viewport()->update();
    });
    connect(&scope.read(store::selectedContentIdsProvider), &NotifierBase::changed, this, repaint);
    connect(_menu, &ui::MenuController::closed, this, [this] { _menuClosed(); });
    // One pulse for every recording dot on screen.
    _pulse.setStartValue(0.0);
    _pulse.setEndValue(1.0);
    _pulse.setDuration(1200);
    // Runs on until _updatePulse() or the destructor stops it.
    _pulse.setLoopCount(-1);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Starts at 1 for v = 0, falls to 0.35 at v = 0.5 and is back at 1 for v = 1, so one round
        // joins the next without a jump.
        _pulseValue = 0.35 + 0.65 * std::abs(std::cos(v.toDouble() * M_PI));
        // An empty list gives -1 here, and the step ends before any row is touched.
        const int first = indexAt(QPoint(0, 0)).row();
        const int h = rowHeight();
        if (first < 0 || h <= 0) return;
        // Covers rows cut off at either edge. With a 500 pixel viewport and 120 pixel rows, 500 /
        // 120 is 4, so rows first to first + 5 are checked. Staying near the viewport also keeps
        // rowAt() from making rows nobody sees.
        for (int r = first; r < _model->rowCount() && r <= first + viewport()->height() / h + 1;
             ++r)
            if (rowRecording(_model->rowAt(r), _model->seriesView()))
                viewport()->update(rowRect(r));
    });
    _scroller.setDuration(75);
    _scroller.setEasingCurve(ui::easeOut());
    connect(&_scroller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
}

ContentListRows::~ContentListRows() {
    // Takes back the registration made when a menu was opened, so no entry for this view outlives
    // it.
    ui::unregisterOpenMenu(this);
    _pulse.stop();
}

// Fixed at 1 on the desktop, which is why the desktop paths for clicks and menus can pass a plain
// 1 to the layouts.
double ContentListRows::scale() const { return ui::isTv() ? ui::sizeRatio(this) : 1.0; }

// Measures the window and not the list. The result goes into both painting and hit testing of
// recording cards.
bool ContentListRows::narrow() const { return window() && window()->width() < 380; }

// On the desktop, selection mode turns the group page's rows back into ordinary recording cards;
// on TV they stay group rows. Row height, painting, clicks and menu placement all ask here, so
// that they agree on the kind.
bool ContentListRows::groupRows() const {
    return _groupPage && !_model->seriesView() &&
           (ui::isTv() || !_scope.read(store::selectionModeProvider).value());
}

void ContentListRows::setGroupPage(GroupPageRows page) {
    _groupPage = std::move(page);
    auto repaint = [this] { viewport()->update(); };
    connect(&_scope.read(dovPresentProgramsUnifiedRankingProvider), &NotifierBase::changed, this,
            repaint);
    // Comes after the page is stored, since the new row height depends on it.
    _relayout();
}

// Null for a row out of range, a series view, or a list that is not on a group page. The like
// count handed over is the one the painted row uses, so both show the same state.
std::unique_ptr<GroupItem> ContentListRows::groupItemAt(int row) {
    if (!_groupPage || row < 0 || row >= _model->rowCount() || _model->seriesView()) return nullptr;
    const QVariantMap content = _model->rowAt(row).content;
    return std::make_unique<GroupItem>(_scope, content, _groupPage->groupKey, _onLinkPressed,
                                       _groupPage->onDeleteContents, this, likesOf(content),
                                       _groupPage->zappingList);
}

QRectF ContentListRows::groupItemMenuButton(int row) const {
    return GroupItem::layout(rowRect(row), ui::isTv(), scale()).menuButton;
}

// Brings scroll step, menu and row positions in line with the current row height. The step is a
// third of a row but at least 20 pixels: 90 gives 30, 45 gives 20. The menu is closed even if the
// height is unchanged, as its row may have moved or changed width.
void ContentListRows::_relayout() {
    const int h = rowHeight();
    verticalScrollBar()->setSingleStep(std::max(20, h / 3));
    closeMenu();
    // Keeps a resize that leaves the height alone from resetting the view.
    if (h == _laidOutHeight) return;
    _laidOutHeight = h;
    const int current = currentIndex().row();
    // A reset makes the view forget its current row, so the row number is saved before and set
    // again after. The model itself has not changed, so the number still means the same row.
    reset();
    if (current >= 0 && current < _model->rowCount()) setCurrentIndex(_model->index(current));
}

int ContentListRows::rowHeight() const {
    const bool tv = ui::isTv();
    if (groupRows()) return GroupItem::rowHeight(font(), viewport()->width(), tv, scale());
    return _model->seriesView() ? GroupCardPainter::rowHeight(font(), tv, scale())
                                : ContentCardPainter::rowHeight(font(), tv, scale());
}

// In viewport coordinates, so it moves with scrolling and is only good for use at once.
QRect ContentListRows::rowRect(int row) const {
    const QRect r = visualRect(_model->index(row));
    return {0, r.top(), viewport()->width(), r.height()};
}

void ContentListRows::askThumbnail(qint64 key) {
    // Once per recording while the list lives: the card changes when the picture arrives.
    if (_thumbnailsAsked.contains(key) || _scope.isDisposed()) return;
    // Noted before the request, so repaints that come while the picture is on its way don't ask
    // again. A request that fails is not repeated by this list either.
    _thumbnailsAsked.insert(key);
    (void)_scope.read(store::videoItemThumbnailReceiverProvider).receive(key);
}

// One object per key, shared by the painted row, its cards and its menu, so a count fetched for
// one is there for the others. A recording without a key gets a new object on each call, and
// nothing is kept for it.
std::shared_ptr<ContentListLikeCount> ContentListRows::likesOf(const QVariantMap& content) {
    const auto key = keyOf(content);
    if (!key) return std::make_shared<ContentListLikeCount>(content);
    auto it = _likes.find(*key);
    if (it == _likes.end())
        it = _likes.insert(*key, std::make_shared<ContentListLikeCount>(content));
    return *it;
}

// Recordings without a key share the entry -1. The delegate sets the parameters again before each
// paint, so one row's text does not carry over to the next.
ContentCardThumbnail& ContentListRows::thumbnailOf(const QVariantMap& content) {
    return _thumbnails[keyOf(content).value_or(-1)];
}

// The card acts for the row after the model may have moved on, so it is given its own copy of the
// content. It returns null in a series view, as groupCardAt() does in the other one; callers use
// that to try both.
std::unique_ptr<ContentCard> ContentListRows::contentCardAt(int row) {
    if (row < 0 || row >= _model->rowCount() || _model->seriesView()) return nullptr;
    if (_groupPage) {
        // Not null here, because the tests above cover those in groupItemAt(). The card is copied
        // out, since the item is gone when this returns.
        auto item = groupItemAt(row);
        return std::make_unique<ContentCard>(item->card());
    }
    const QVariantMap content = _model->rowAt(row).content;
    return std::make_unique<ContentCard>(_scope, content, _onLinkPressed, this, likesOf(content));
}

std::unique_ptr<GroupCard> ContentListRows::groupCardAt(int row) {
    if (row < 0 || row >= _model->rowCount() || !_model->seriesView()) return nullptr;
    const LibraryRow& r = _model->rowAt(row);
    return std::make_unique<GroupCard>(_scope, r.items, _model->keyNameOf(row), r.seriesKey,
                                       _onLinkPressed, this);
}

// On the desktop a tap goes to the card. On TV it opens the row's menu, and a second tap on the
// same row closes it.
void ContentListRows::tapRow(int row) {
    if (row < 0 || row >= _model->rowCount()) return;
    if (ui::isTv()) {
        setCurrentIndex(_model->index(row));
        if (_menuRow == row)
            closeMenu();
        else
            openMenu(row);
        return;
    }
    // At most one of the two gives a card, depending on whether the list shows series.
    if (auto c = contentCardAt(row)) c->tap();
    if (auto g = groupCardAt(row)) g->tap();
}

// Hit testing repeats the layout the delegate painted with. Selection mode and narrowness change
// where the parts of a card lie, so both must be read the same way as in paint().
void ContentListRows::_click(int row, QPointF pos) {
    if (ui::isTv()) {
        tapRow(row);
        return;
    }
    ContentCardState state;
    state.selectionMode = _scope.read(store::selectionModeProvider).value();
    state.narrow = narrow();
    const QRectF rect = rowRect(row);
    const CardHit hit =
        groupRows() ? GroupItem::hitTest(GroupItem::layout(rect, false, 1), pos)
        : _model->seriesView()
            ? GroupCardPainter::hitTest(
                  GroupCardPainter::layout(rect, state.selectionMode, false, 1), pos)
            : ContentCardPainter::hitTest(ContentCardPainter::layout(rect, state, false, 1), pos);
    switch (hit) {
        case CardHit::checkBox:
            if (auto c = contentCardAt(row)) c->toggleSelection();
            if (auto g = groupCardAt(row)) g->toggleSelection();
            break;
        case CardHit::menuButton:
            openMenu(row);
            break;
        case CardHit::card:
            tapRow(row);
            break;
        case CardHit::none:
            break;
    }
}

void ContentListRows::openMenu(int row) {
    if (row < 0 || row >= _model->rowCount()) return;
    // An earlier menu has to end first: the new one appends to _menuLabels, and _menuClosed() is
    // what empties it.
    closeMenu();
    if (ui::isTv())
        _openTvMenu(row);
    else
        _openDesktopMenu(row);
}

void ContentListRows::closeMenu() {
    if (_menu->isOpen()) _menu->close();
}

void ContentListRows::_menuClosed() {
    // A negative row means there is no menu to wind up, so a repeated closed signal neither emits
    // nor unregisters twice.
    if (_menuRow < 0) return;
    const int row = _menuRow;
    // Cleared before the repaint, so that the row is drawn without its menu highlight. The row may
    // have left the model while the menu was open, hence the test further down.
    _menuRow = -1;
    _menuLabels.clear();
    _chooseLabel = {};
    ui::unregisterOpenMenu(this);
    if (row < _model->rowCount()) viewport()->update(rowRect(row));
    emit menuOpenChanged(false);
}

// Picks an entry of the open menu by its text, with the same effect on the card as choosing it.
// Returns false with no menu open or a label it doesn't offer.
bool ContentListRows::chooseMenuRow(const QString& label) {
    if (!isMenuOpen() || !_menuLabels.contains(label) || !_chooseLabel) return false;
    // Works on a copy, because the choice may close the menu and _menuClosed() clears
    // _chooseLabel, which would destroy the function while it runs.
    auto choose = _chooseLabel;
    choose(label);
    return true;
}

namespace {

// What one open menu offers: its rows' data and what choosing each does.
template <class Option>
struct MenuRows {
    QList<ui::PopupMenuItemData<Option>> rows;
    std::function<void(Option)> choose;
};

}  // namespace

// Builds the entries from the options the row's card offers at this moment. The card is shared by
// the entries' handlers and _chooseLabel, so it lives on after this method returns and does not
// depend on the row staying in the model.
void ContentListRows::_openDesktopMenu(int row) {
    const ThemeData& theme = ui::themeOf(this);
    const QRectF rect = rowRect(row);
    ContentCardState state;
    state.narrow = narrow();
    QList<QWidget*> entries;
    QPointer<ContentListRows> self(this);
    auto entryFor = [&](auto data, auto run) {
        auto* entry = ui::createPopupMenuItem(data, theme, 260);
        // Named by position, menuEntry0 first, so the name must be set before the entry joins the
        // list.
        entry->setObjectName(QStringLiteral("menuEntry%1").arg(entries.size()));
        _menuLabels << optionLabel(data.option);
        connect(entry, &QAbstractButton::clicked, this, [self, run] {
            if (!self) return;
            // The menu closes before the action, which may lead to another page or change the
            // rows. run holds the card itself, so it needs nothing more from the view.
            self->closeMenu();
            run();
        });
        entries << entry;
    };
    QRectF button;
    if (_model->seriesView()) {
        std::shared_ptr<GroupCard> card = groupCardAt(row);
        const auto options = groupCardMenuOptions(card->look(), false);
        for (int i = 0; i < options.size(); ++i) {
            const auto o = options[i];
            entryFor(ui::popupMenuItemData(o, groupCardMenuIconPath(o), i + 1 < options.size()),
                     [card, o] { card->choose(o); });
        }
        button = GroupCardPainter::layout(rect, false, false, 1).menuButton;
        _chooseLabel = [card, options](const QString& label) {
            for (auto o : options)
                if (optionLabel(o) == label) card->choose(o);
        };
    } else {
        std::shared_ptr<ContentCard> card = contentCardAt(row);
        // The like state is read once, as the menu opens; a count that arrives later does not
        // change the options on show.
        const auto likes = likesOf(card->content())->state();
        const auto options = contentCardMenuOptions(card->look(), likes, false);
        for (int i = 0; i < options.size(); ++i) {
            const auto o = options[i];
            auto data =
                ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), i + 1 < options.size());
            data.submenu = o == PopupMenuOption::playFromStart ||
                           o == PopupMenuOption::highlightPlay ||
                           o == PopupMenuOption::showProgramDetails ||
                           o == PopupMenuOption::showProgramDetailsWithError;
            entryFor(data, [card, o] { card->choose(o); });
        }
        button = groupRows() ? GroupItem::layout(rect, false, 1).menuButton
                             : ContentCardPainter::layout(rect, state, false, 1).menuButton;
        _chooseLabel = [card, options](const QString& label) {
            for (auto o : options)
                if (ui::optionLabel(o) == label) {
                    card->choose(o);
                    // One choice runs one option, even if two of them carry the same label.
                    return;
                }
        };
    }
    // The button's rectangle has fractions of a pixel and is rounded outwards: edges at 10.4 and
    // 30.2 become 10 and 31, so the anchor covers the whole button.
    _anchor->setGeometry(button.toAlignedRect());
    auto* popup = new ui::MenuPopup(this);
    popup->setObjectName(QStringLiteral("contentCardMenu"));
    popup->setShape(8, ui::argb(0xFF1B1B1C));
    popup->setMenuWidth(260);
    // Leaves 16 pixels free and never goes below zero: 600 gives 584, 10 gives 0.
    popup->setHeightLimit([](int h) { return std::max(0, h - 16); });
    popup->setItems(entries);
    _menu->attach(_anchor, popup);
    // Set before opening, as _menuClosed() does nothing while the row is negative.
    _menuRow = row;
    // The callback is held outside the view, so it checks that the view still exists.
    ui::registerOpenMenu(this, [self] {
        if (self) self->closeMenu();
    });
    _menu->open();
    viewport()->update(rowRect(row));
    emit menuOpenChanged(true);
}

// Works like the desktop menu, but each entry is made for the remote: one of them takes the focus
// at the start, and sizes follow the screen scale.
void ContentListRows::_openTvMenu(int row) {
    const ThemeData& theme = ui::themeOf(this);
    const double r = scale();
    QList<QWidget*> rows;
    QPointer<ContentListRows> self(this);
    auto add = [&](auto data, bool autofocus, int width, auto run) {
        ui::ActionMenuItem::Params params;
        params.screenSize = window()->size();
        params.theme = &theme;
        params.autofocus = autofocus;
        params.width = width;
        params.onPressed = [self, run] {
            if (!self) return;
            self->closeMenu();
            // The menu held the focus, and the list takes it back before the action runs, so the
            // current row is highlighted again and keys reach the list.
            self->setFocus(Qt::OtherFocusReason);
            run();
        };
        params.builder = [data, &theme, this](bool highlighted) {
            return ui::createActionMenuItem(ui::toItemView(data), theme, highlighted, data.color,
                                            this);
        };
        auto* item = new ui::ActionMenuItem(params);
        item->setObjectName(QStringLiteral("menuEntry%1").arg(rows.size()));
        // Sizes are given for scale 1 and rounded to whole pixels after scaling; at 1.5 the height
        // of 42 becomes 63 and a width of 220 becomes 330.
        item->setFixedHeight(int(std::lround(42 * r)));
        _menuLabels << optionLabel(data.option);
        rows << item;
    };
    if (_model->seriesView()) {
        std::shared_ptr<GroupCard> card = groupCardAt(row);
        const auto options = groupCardMenuOptions(card->look(), true);
        for (int i = 0; i < options.size(); ++i) {
            const auto o = options[i];
            auto data = ui::popupMenuItemData(o, groupCardMenuIconPath(o), i + 1 < options.size());
            data.submenu = o == GroupCardMenuOption::openSeries;
            add(data, i == 0, int(std::lround(220 * r)), [card, o] { card->choose(o); });
        }
        _chooseLabel = [card, options](const QString& label) {
            for (auto o : options)
                if (optionLabel(o) == label) card->choose(o);
        };
    } else {
        std::shared_ptr<ContentCard> card = contentCardAt(row);
        const auto likes = likesOf(card->content())->state();
        const auto options = contentCardMenuOptions(card->look(), likes, true);
        // A recording's menu has its starting option picked from those on offer, while a series
        // menu simply starts on its first.
        const PopupMenuOption initial = contentCardInitialFocus(options);
        for (const auto o : options) {
            const bool likeRow = o == PopupMenuOption::like || o == PopupMenuOption::unlike;
            auto data = ui::popupMenuItemData(o, ui::getPopupMenuIconPath(o), !likeRow);
            data.submenu = o == PopupMenuOption::playFromStart ||
                           o == PopupMenuOption::highlightPlay ||
                           o == PopupMenuOption::showProgramDetails ||
                           o == PopupMenuOption::showProgramDetailsWithError;
            if (likeRow && ui::LikeCountBadge::showsLiked(likes))
                data.color = theme.colorScheme.primary;
            add(data, o == initial, int(std::lround(200 * r)), [card, o] { card->choose(o); });
        }
        _chooseLabel = [card, options](const QString& label) {
            for (auto o : options)
                if (ui::optionLabel(o) == label) {
                    card->choose(o);
                    return;
                }
        };
    }
    // On TV the menu is placed by the whole row, not by a button. The rectangle is taken now and
    // kept, so the anchor stays where the row was when the menu opened.
    const QRect at = rowRect(row);
    ui::actionMenu(rows,
                   [this, at](QWidget*, ui::MenuController*) {
                       _anchor->setGeometry(at);
                       return _anchor;
                   },
                   this, _menu, {}, {});
    _menuRow = row;
    ui::registerOpenMenu(this, [self] {
        if (self) self->closeMenu();
    });
    _menu->open();
    viewport()->update(rowRect(row));
    emit menuOpenChanged(true);
}

// The base class calls this when the current row changes, so on TV each step of the arrow keys
// passes through here. The hint is ignored there: the row always goes to its fixed height on
// screen.
void ContentListRows::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!ui::isTv() || !index.isValid()) {
        QListView::scrollTo(index, hint);
        return;
    }
    // The focused card stands near the top: a tenth of the way down (a series, three).
    const QRect r = visualRect(index);
    // Turns the row's place on screen into its place in the whole list: drawn at -40 with the bar
    // at 300, it starts at 260. Both values belong to the same moment, so this holds in the middle
    // of a running scroll too.
    const int top = r.top() + verticalScrollBar()->value();
    const double alignment = _model->seriesView() ? 0.3 : 0.1;
    const int target = ui::alignedScrollValue(top, r.height(), viewport()->height(), alignment,
                                              verticalScrollBar()->maximum());
    // A scroll still running would go on writing its own values to the bar, over the position set
    // next.
    _scroller.stop();
    if (!Navigator::animationsEnabled()) {
        verticalScrollBar()->setValue(target);
        return;
    }
    // Starts from where the bar stands now, so key presses in quick succession bend the movement
    // without a jump.
    _scroller.setStartValue(verticalScrollBar()->value());
    _scroller.setEndValue(target);
    _scroller.start();
}

void ContentListRows::paintEvent(QPaintEvent* e) {
    // The delegate reports recordings during the base class's painting, so the flag is cleared
    // before that and read after it.
    _paintedRecording = false;
    QListView::paintEvent(e);
    _updatePulse();
}

void ContentListRows::_updatePulse() {
    const bool run = _paintedRecording && Navigator::animationsEnabled() && isVisible();
    if (run && _pulse.state() != QAbstractAnimation::Running) {
        _pulse.start();
    } else if (!run && _pulse.state() == QAbstractAnimation::Running) {
        _pulse.stop();
        // The value a round of the pulse starts with, so the dots rest at full strength and a
        // later start does not jump.
        _pulseValue = 1;
    }
}

// Repaints only the row left and the row entered; -1 stands for none. The old row is checked
// against the model, which may have shrunk since, while a new one comes straight from indexAt().
void ContentListRows::_setHover(int row) {
    if (row == _hoverRow) return;
    const int old = _hoverRow;
    _hoverRow = row;
    if (old >= 0 && old < _model->rowCount()) viewport()->update(rowRect(old));
    if (row >= 0) viewport()->update(rowRect(row));
}

void ContentListRows::mouseMoveEvent(QMouseEvent* e) {
    _setHover(indexAt(e->position().toPoint()).row());
    // Goes past QListView on purpose, here and in the press and release handlers: its own mouse
    // handling would change the current row and start drags.
    QAbstractScrollArea::mouseMoveEvent(e);
}

void ContentListRows::leaveEvent(QEvent* e) {
    _setHover(-1);
    QListView::leaveEvent(e);
}

void ContentListRows::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    // A press only notes its row; the click happens on release, and only over the same row.
    _pressRow = indexAt(e->position().toPoint()).row();
    _pressPos = e->position();
    e->accept();
}

void ContentListRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    const int row = indexAt(e->position().toPoint()).row();
    // Forgotten on each left release, so one press can't lead to two clicks.
    const int pressed = std::exchange(_pressRow, -1);
    e->accept();
    // Press and release both beside the rows give -1 twice, which would pass as equal without the
    // first test.
    if (row < 0 || row != pressed) return;
    _click(row, e->position());
}

// Qt sends the second press of a double click here and not to mousePressEvent(). No row is noted
// for it, so the release that follows does nothing and a double click acts once.
void ContentListRows::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void ContentListRows::wheelEvent(QWheelEvent* e) {
    // The menu belongs to a row's place on screen, which scrolling is about to change.
    closeMenu();
    QListView::wheelEvent(e);
}

void ContentListRows::keyPressEvent(QKeyEvent* e) {
    if (!ui::isTv()) {
        QListView::keyPressEvent(e);
        return;
    }
    const int key = e->key();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
        case Qt::Key_Space:
            // Repeats from a held key are swallowed; since a tap toggles the menu, they would open
            // and close it in turn.
            if (!e->isAutoRepeat() && row >= 0) tapRow(row);
            e->accept();
            return;
        case Qt::Key_Left:
            closeMenu();
            // The number itself means nothing: adding one makes each press a change that listeners
            // are told about.
            if (!_scope.isDisposed())
                _scope.read(tvHandoffToLeftTriggerProvider).update([](int v) { return v + 1; });
            e->accept();
            return;
        case Qt::Key_Up:
            // From the first row, or with no current row, Up leaves the list.
            if (row > 0)
                setCurrentIndex(_model->index(row - 1));
            else
                focus::moveFocus(this, focus::Direction::up);
            e->accept();
            return;
        case Qt::Key_Down:
            // With no current row this is -1 + 1, so Down enters at row 0. On the last row nothing
            // moves, but the key is still accepted and the focus stays in the list.
            if (row + 1 < _model->rowCount()) setCurrentIndex(_model->index(row + 1));
            e->accept();
            return;
        case Qt::Key_Right:
            focus::moveFocus(this, focus::Direction::right);
            e->accept();
            return;
        case Qt::Key_Escape:
            // Escape is used up only if it closed a menu. Otherwise it goes on to the base class.
            if (isMenuOpen()) {
                closeMenu();
                e->accept();
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(e);
}

void ContentListRows::focusInEvent(QFocusEvent* e) {
    QListView::focusInEvent(e);
    // The first visit starts at the top; later ones come back to the row that was current when the
    // focus left.
    if (!currentIndex().isValid() && _model->rowCount() > 0) setCurrentIndex(_model->index(0));
    if (currentIndex().isValid()) scrollTo(currentIndex());
    viewport()->update();
}

void ContentListRows::focusOutEvent(QFocusEvent* e) {
    QListView::focusOutEvent(e);
    // The highlight depends on having the focus, so the current row has to be drawn again without
    // it.
    viewport()->update();
}

void ContentListRows::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // The TV edition's rows (and the group page's) follow the width: the rows are laid out at
    // their new height.
    _relayout();
}

}  // namespace korvane::library

/*
 * Builds the reservation list screen, the scrolling list of cards inside it, its header, and the
 * functions that open it and its dialogs. Data flows one way: the filtered list provider changes,
 * the screen's refresh hands the reservations to the row list, which measures every row and then
 * makes cards only for those near the viewport. Cards also need a content helper that arrives
 * asynchronously; spinners stand in the rows until then. A requested reservation is scrolled to
 * once it is in the list and the rows are laid out. Callbacks that may outlive their widget hold a
 * QPointer and test it first.
 */
#include "reservations/reserve_list_view.h"

#include "app/assets.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "core/app_env.h"
#include "core/logger.h"
#include "core/resource_converter.h"
#include "reservations/item_detail_opener.h"
#include "reservations/reserve_dialog.h"
#include "store/db/database_service.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/loading_indicator.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QTimeZone>
#include "vendor/cloud_rec_helper.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::reservations {

using ui::argb;

namespace {
const QString kCategory = QStringLiteral("reserve_list");

// The label has no parent, so the caller must add it to a layout or set one. The size is raised to
// at least 1 because QFont rejects pixel sizes of zero or less.
QLabel* textLabel(const QString& text, int px, const QColor& color, int weight = 400) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setPixelSize(std::max(1, px));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

class SortMark final : public QWidget {
  public:
    // The SVG is parsed once here and stretched over the whole square at each paint.
    explicit SortMark(int size) : _r(assetPath(QStringLiteral("images/rectangle.svg"))) {
        setFixedSize(size, size);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        _r.render(&p, QRectF(rect()));
    }

  private:
    QSvgRenderer _r;
};

}  // namespace

// ---- openers ------------------------------------------------------------------------------

QWidget* plainCloudStoragePage() {
    auto* page = new PlaceholderPage(QStringLiteral("クラウドストレージの登録"),
                                     {{QStringLiteral("戻る"), {}}});
    // The page is not inside a navigator yet, so the navigator is looked up at the click, not
    // here.
    QPointer<PlaceholderPage> guard(page);
    QObject::connect(page->actionButton(0), &QPushButton::clicked, page, [guard] {
        if (!guard) return;
        if (Navigator* nav = Navigator::of(guard)) nav->maybePop();
    });
    return page;
}

// A closed database or a throwing constructor gives a ready future holding null, not a failed one.
// The list treats null as "no helper yet" and keeps showing spinners.
Future<std::shared_ptr<store::ContentHelper>> databaseContentHelper() {
    auto& db = store::DatabaseService::instance();
    if (!db.isOpen()) return makeReadyFuture(std::shared_ptr<store::ContentHelper>());
    try {
        return makeReadyFuture(std::make_shared<store::ContentHelper>(db.database()));
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("content helper: %1").arg(QString::fromUtf8(e.what())), kCategory);
        return makeReadyFuture(std::shared_ptr<store::ContentHelper>());
    }
}

Future<void> _showEditReservationDialog(const QString& tunerUrl, const ScheduleRef& ref,
                                        QWidget* context, const X_ScheduledRecordingItem& item,
                                        const QString& title, const QString& channelNumber,
                                        const QString& channelName) {
    // The cloud check is asynchronous, so `context` may be destroyed or hidden before the answer
    // comes; then no dialog opens and the future still completes.
    QPointer<QWidget> guard(context);
    return vendor::isCloudRegistered(*ref.scope, ref.reader)
        .then([guard, ref, item, title, channelNumber, channelName,
               tunerUrl](bool cloud) -> Future<void> {
            if (!guard || !guard->isVisible()) return makeReadyFuture();
            // The dialog gets its own shared copy of the reservation, since the one passed in by
            // reference need not live until the dialog closes.
            auto stored = std::make_shared<X_ScheduledRecordingItem>(item);
            const QDateTime start = KorvaneConverter::toJstDateTime(item.starttime());
            return showReserveRegisterDialog(guard, channelNumber, channelName, item.duration(),
                                             cloud, true, stored, ref, start, title, tunerUrl)
                .then([](std::optional<bool>) {});
        });
}

// The detail page is reached through the opener in the provider, so this code does not depend on
// the page itself. The reservation travels beside the guide item in the same request.
Future<void> _callItemDetailView(ProviderScope& scope, const QVariantMap& item, QWidget* context,
                                 const X_ScheduledRecordingItem& reservation) {
    ItemDetailRequest request;
    request.itemType = ItemType::channelProgram;
    request.item = item;
    request.reservationItem = reservation;
    request.surroundingListContext = store::kAllRecordingsContext;
    return scope.read(itemDetailOpenerProvider).openItemDetail(context, request);
}

// The returned future completes when the page is popped. Without a navigator above `above` nothing
// opens and the future is already complete, so a caller waiting on it is not left hanging.
Future<void> openReserveListPage(QWidget* above, ProviderScope& scope, const QString& tunerUrl,
                                 std::optional<std::uint32_t> scrollToId) {
    Navigator* nav = above ? Navigator::of(above) : nullptr;
    if (nav == nullptr) return makeReadyFuture();
    Promise<void> done;
    nav->push(new ReserveListView(scope, tunerUrl, scrollToId))
        ->whenPopped(nav, [done](const QVariant&) { done.resolve(); });
    return done.future();
}

// ---- the row list -----------------------------------------------------------------------

ReserveRowList::ReserveRowList(ProviderScope& scope, QString tunerUrl, QWidget* parent)
    : QAbstractScrollArea(parent),
      _scope(scope),
      _tunerUrl(std::move(tunerUrl)),
      _scroller(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("reserveRowList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On TV the list is moved by focus, through _scrollCardIntoView, so no bar is shown; its value
    // still holds the scroll position.
    setVerticalScrollBarPolicy(appEnv().isTv ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // List and viewport stay transparent so that the gradient painted by ReserveListView shows
    // between and behind the cards.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(40);
    _scroller->setDuration(75);
    _scroller->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only writes the scroll bar's value; the bar then calls scrollContentsBy, which
    // places the cards. Every kind of scrolling therefore ends in _place.
    connect(_scroller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
}

// Cards are keyed by reservation id, so ids must be distinct within the list. A card whose id
// remains is kept and given the new data, which preserves its focus and open menu across a reload.
void ReserveRowList::setItems(const ReservationList& items) {
    _items = items;
    // Cards of reservations that left the list go; the others keep their state.
    QSet<std::uint32_t> ids;
    for (const auto& it : _items) ids.insert(it.id());
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!ids.contains(it.key())) {
            it.value()->hide();
            // Deletion is deferred because the new list may arrive while one of the card's own
            // handlers is still running.
            it.value()->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    // Must come before the relayout: _measure asks existing cards for their height, which has to
    // reflect the new item.
    for (const auto& it : _items)
        if (ReserveCard* c = _cards.value(it.id())) c->setItem(it);
    _measuredWidth = -1;
    _relayout();
}

void ReserveRowList::setContentHelper(std::shared_ptr<store::ContentHelper> helper) {
    _helper = std::move(helper);
    _relayout();
}

// The row positions can be trusted only when they were measured for the current viewport width.
// Until then rowTop could return positions for another width, or none.
bool ReserveRowList::isAttached() const {
    return isVisible() && viewport()->height() > 0 && _measuredWidth == viewport()->width();
}

// An index outside the list gives 0, so a jump to it goes to the top.
int ReserveRowList::rowTop(int index) const {
    if (index < 0 || index >= int(_tops.size())) return 0;
    return _tops[size_t(index)];
}

int ReserveRowList::indexOf(std::uint32_t id) const {
    for (int i = 0; i < _items.size(); ++i)
        if (_items[i].id() == id) return i;
    return -1;
}

void ReserveRowList::jumpToIndex(int index) {
    // A running animation would overwrite the new position at its next step.
    _scroller->stop();
    verticalScrollBar()->setValue(rowTop(index));
    // Setting the bar to the value it already has triggers no scroll, so the cards are placed
    // explicitly as well.
    _place();
}

// Holds only the cards that exist now, in list order; rows far from the viewport have none.
QList<ReserveCard*> ReserveRowList::cards() const {
    QList<ReserveCard*> out;
    for (const auto& it : _items)
        if (ReserveCard* c = _cards.value(it.id())) out << c;
    return out;
}

// Fills the height and top of every row, including those without a card, so the scroll range is
// right from the start. Heights 100, 120 and 100 give tops 0, 100 and 220; with a viewport 200
// high the range is 0 to 320 - 200 = 120.
void ReserveRowList::_measure() {
    const int w = viewport()->width();
    _heights.assign(size_t(_items.size()), 0);
    _tops.assign(size_t(_items.size()), 0);
    int y = 0;
    for (int i = 0; i < _items.size(); ++i) {
        const auto& it = _items[i];
        ReserveCard* c = _cards.value(it.id());
        // A live card knows its true height; for the other rows it is worked out from the title
        // and width alone, which avoids building a widget just to measure it.
        const int h = c ? c->heightForWidth(w)
                        : reserveCardHeight(this, QString::fromStdString(it.title()), w);
        _heights[size_t(i)] = h;
        _tops[size_t(i)] = y;
        y += h;
    }
    _measuredWidth = w;
    // Comes after the tables are filled: a smaller range can lower the bar's value, which calls
    // _place at once, and that reads the tops and heights.
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void ReserveRowList::_relayout() {
    _measure();
    _place();
}

// Makes, moves and drops cards so that only rows near the viewport have one. It relies on _measure
// having run for the current items, since it indexes the tables by row.
void ReserveRowList::_place() {
    const int w = viewport()->width();
    const int vh = viewport()->height();
    const int top = verticalScrollBar()->value();
    // Half a viewport is kept ready on each side. With a height of 800 and a position of 1000,
    // rows touching 600 to 2200 get a card.
    const int from = top - vh / 2;
    const int to = top + vh + vh / 2;
    QSet<std::uint32_t> keep;
    int spinnerIndex = 0;
    const bool tv = appEnv().isTv;
    for (int i = 0; i < _items.size(); ++i) {
        const int y = _tops[size_t(i)];
        const int h = _heights[size_t(i)];
        if (y + h < from || y > to) continue;
        const auto& it = _items[i];
        if (!_helper) {
            // Until the content helper is ready, each row is a progress indicator.
            ui::Spinner* s = nullptr;
            // Spinners are reused by their order on screen, not tied to a reservation, so
            // scrolling does not create new ones for each row.
            if (spinnerIndex < int(_spinners.size())) {
                s = _spinners[size_t(spinnerIndex)];
            } else {
                s = new ui::Spinner(24, 1.33, currentTheme(this).colorScheme.primary, viewport());
                _spinners.push_back(s);
            }
            ++spinnerIndex;
            // Tops are list coordinates; subtracting the scroll position gives viewport
            // coordinates. A row at 1100, 100 high, with the list scrolled to 1000 gets its
            // spinner at 100 + 38 = 138.
            s->setGeometry((w - 24) / 2, y - top + (h - 24) / 2, 24, 24);
            s->show();
            continue;
        }
        ReserveCard* c = _cards.value(it.id());
        if (!c) {
            // A card receives the helper when it is made, which is why none is created before the
            // helper is there.
            c = new ReserveCard(_scope, _tunerUrl, it, _helper, viewport());
            ++_made;
            _cards.insert(it.id(), c);
            QPointer<ReserveRowList> self(this);
            QPointer<ReserveCard> card(c);
            connect(c, &ReserveCard::heightChanged, this, [self] {
                if (self)
                    QTimer::singleShot(0, self.data(), [self] {
                        if (self) self->_relayout();
                    });
            });
            if (tv) {
                c->setVerticalHandler([self, card](int key) {
                    if (!self || !card) return false;
                    // The row is looked up at each key press, because the list may have been
                    // reloaded or reordered since the card was made.
                    const int index = self->indexOf(card->item().id());
                    // Past either end focusRow returns false and the focus stays: Up on row 0 asks
                    // for -1.
                    return self->focusRow(index + (key == Qt::Key_Down ? 1 : -1));
                });
                c->setFocusHandler([self](ReserveCard* focused) {
                    if (self) self->_scrollCardIntoView(focused);
                });
            }
        }
        // Set on every pass, since a reload can put another reservation first.
        c->setFirst(i == 0);
        c->setGeometry(0, y - top, w, h);
        c->show();
        keep.insert(it.id());
    }
    // Removes the spinners this pass did not use. Once the helper is there the index stays 0, so
    // all of them go.
    while (int(_spinners.size()) > spinnerIndex) {
        _spinners.back()->deleteLater();
        _spinners.back()->hide();
        _spinners.pop_back();
    }
    // Cards far out of view go, unless they hold the focus or an open menu.
    for (auto it = _cards.begin(); it != _cards.end();) {
        ReserveCard* c = it.value();
        // Deleting a card that has the focus or an open menu would take these away from the user,
        // so it survives even far outside the view.
        if (!keep.contains(it.key()) && !c->hasFocus() && !c->isMenuOpen()) {
            c->hide();
            c->deleteLater();
            it = _cards.erase(it);
        } else {
            // A survivor without a place in view is parked far above the viewport; hiding it
            // instead would make it lose the focus.
            if (!keep.contains(it.key())) c->move(0, -10000);
            ++it;
        }
    }
}

void ReserveRowList::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (!appEnv().isTv || _items.isEmpty()) return;
    // Back to the card shown at the top of the list, else the first one.
    const int top = verticalScrollBar()->value();
    // With tops 0, 100 and 220 and a scroll position of 150, row 1 is chosen: it starts at or
    // above the position and row 2 does not.
    int index = 0;
    while (index + 1 < _items.size() && rowTop(index + 1) <= top) ++index;
    (void)focusRow(index);
}

// Returns false when the index is outside the list or there is no helper, since no card can exist
// then. On TV, focusing the card also starts the scroll that brings it into place, through its
// focus handler.
bool ReserveRowList::focusRow(int index) {
    if (index < 0 || index >= _items.size() || !_helper) return false;
    const std::uint32_t id = _items[index].id();
    if (!_cards.contains(id)) {
        // A row without a card is too far away; scrolling to it makes _place create the card so
        // that it can take the focus.
        verticalScrollBar()->setValue(rowTop(index));
        _place();
    }
    ReserveCard* c = _cards.value(id);
    if (!c) return false;
    c->setFocus(Qt::OtherFocusReason);
    return true;
}

void ReserveRowList::_scrollCardIntoView(ReserveCard* card) {
    const int index = indexOf(card->item().id());
    if (index < 0) return;
    // The focused card stands at 0.3 of the list's height.
    const int target = std::clamp(rowTop(index) - int(viewport()->height() * 0.3), 0,
                                  verticalScrollBar()->maximum());
    // Restarts from the current position, so quick key presses redirect the movement instead of
    // queueing.
    _scroller->stop();
    _scroller->setStartValue(verticalScrollBar()->value());
    _scroller->setEndValue(target);
    _scroller->start();
}

void ReserveRowList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A new width can change how titles wrap and so the row heights, which means measuring again
    // and not just placing.
    _relayout();
}

void ReserveRowList::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    _relayout();
}

// The deltas are ignored: positions are computed afresh from the bar's value, and rows entering
// the kept range get their cards here.
void ReserveRowList::scrollContentsBy(int, int) { _place(); }

bool ReserveRowList::viewportEvent(QEvent* e) { return QAbstractScrollArea::viewportEvent(e); }

// ---- header -----------------------------------------------------------------------------

FilterControls::FilterControls(ProviderScope& scope, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterControls"));
    setFixedHeight(56);
    QPointer<FilterControls> self(this);
    _back = new ui::CommonBackButton(
        [self] {
            if (!self) return;
            if (Navigator* nav = Navigator::of(self)) nav->maybePop();
        },
        this);
    _back->setObjectName(QStringLiteral("backButton"));
    _title = textLabel(QStringLiteral("予約リスト"), 16, argb(0xFFFFFFFF), 700);
    _title->setParent(this);
    _title->setObjectName(QStringLiteral("reserveListTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _indicator = new RemainingCapacitiesIndicator(scope, this);
}

void FilterControls::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int h = height();
    _back->setGeometry(8, (h - 40) / 2, 40, 40);
    const QSize ind = _indicator->sizeHint();
    _indicator->setGeometry(width() - ind.width() - 8, (h - ind.height()) / 2, ind.width(),
                            ind.height());
    // Centred over both, cut with an ellipsis.
    const int side = std::max(56, ind.width() + 16);
    const int w = std::max(0, width() - 2 * side);
    _title->setGeometry(side, 0, w, h);
    // Shortened from the full title, not from the label's text, which may already be cut and could
    // not grow back.
    _title->setText(
        QFontMetrics(_title->font()).elidedText(QStringLiteral("予約リスト"), Qt::ElideRight, w));
}

// ---- the screen -------------------------------------------------------------------------

ReserveListView::ReserveListView(ProviderScope& scope, QString tunerUrl,
                                 std::optional<std::uint32_t> targetReserveId,
                                 ContentHelperSource contentHelper, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _tunerUrl(std::move(tunerUrl)),
      _target(targetReserveId),
      _source(contentHelper ? std::move(contentHelper)
                            : ContentHelperSource(databaseContentHelper)) {
    setObjectName(QStringLiteral("ReserveListView"));
    // Creates the list and the count label that _refresh writes to, so it has to run first.
    _build();
    QPointer<ReserveListView> self(this);
    auto& list = _scope.read(filteredReserveListProvider);
    _targetSeen = _targetInList();
    list.listen(this, [self](const ReservationList&) {
        if (!self) return;
        // The rows are updated before the target is considered, so that a scroll works on the new
        // list.
        self->_refresh();
        const bool seen = self->_targetInList();
        const bool changed = seen != self->_targetSeen;
        self->_targetSeen = seen;
        // Scrolls only when the target has just appeared and no jump has been made for it yet.
        // Later reloads leave the user's scroll position alone.
        if (changed && seen && self->_scrollPending) self->_scheduleTryScroll();
    });
    _refresh();
    if (_target) _scheduleTryScroll();
    // A lost connection closes the screen with everything above the first route.
    _connection =
        _scope.read(krConnectionStateProvider).listen(this, [self](const KrConnectionState& s) {
            // Also while a page above covers it: it is still mounted.
            if (!self || !self->_alive) return;
            if (s == KrConnectionState::standby || s == KrConnectionState::searching ||
                s == KrConnectionState::tryOutSide) {
                if (Navigator* nav = Navigator::of(self)) nav->popToFirst();
            }
        });
    // The helper is requested after the constructor has returned, so that the screen can be built
    // and shown without waiting for it.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_source().then(self.data(), [self](const std::shared_ptr<store::ContentHelper>& h) {
            if (!self) return;
            self->_helper = h;
            // A null helper is passed on too; the rows then stay spinners.
            self->_list->setContentHelper(h);
            if (!h || !self->_shown()) return;
            // The capacity badge reads its own; this read only surfaces a failure's toast.
            auto reader = std::make_shared<ProviderStateReader>(self->_scope,
                                                                [self] { return !self.isNull(); });
            (void)callCdsGetTunerInfoProperty(self->_tunerUrl, reader, UiContext(self.data()));
        });
    });
}

ReserveListView::~ReserveListView() {
    // QPointers to this object are still set while this destructor runs, so the flag is what stops
    // callbacks from here on.
    _alive = false;
    disconnect(_connection);
}

bool ReserveListView::_shown() const { return _alive && isVisible(); }

// Phones get a column laid out by Qt. On TV there is no layout, and each part waits for
// resizeEvent to be placed.
void ReserveListView::_build() {
    const bool tv = appEnv().isTv;
    const QColor grey = argb(0xFFA2A4AA);
    _list = new ReserveRowList(_scope, _tunerUrl, this);
    if (!tv) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* header = new FilterControls(_scope, this);
        _indicator = header->indicator();
        col->addWidget(header);
        auto* sort = new QWidget(this);
        sort->setObjectName(QStringLiteral("sortLine"));
        auto* row = new QHBoxLayout(sort);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(6);
        row->addStretch();
        _count = textLabel(QString(), 12, grey);
        _count->setObjectName(QStringLiteral("reserveCount"));
        row->addWidget(_count);
        row->addWidget(new SortMark(8));
        row->addWidget(textLabel(QStringLiteral("放送日時順"), 12, grey));
        col->addWidget(sort);
        auto* rule = new QWidget(this);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette p = rule->palette();
        p.setColor(QPalette::Window, argb(0xFF3A3B40));
        rule->setPalette(p);
        col->addWidget(rule);
        // The stretch of 1 gives the list all the height that the header, sort line and rule
        // leave.
        col->addWidget(_list, 1);
        return;
    }
    // The TV layout scales with the screen's width: placed in resizeEvent.
    _tvTitle = textLabel(QStringLiteral("予約リスト"), 36, argb(0xFFFFFFFF), 700);
    _tvTitle->setParent(this);
    _tvTitle->setObjectName(QStringLiteral("reserveListTitle"));
    _tvTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _tvBox = new QWidget(this);
    _tvBox->setObjectName(QStringLiteral("capacityBox"));
    // Lets the box draw the rounded background that resizeEvent sets by style sheet.
    _tvBox->setAttribute(Qt::WA_StyledBackground, true);
    _indicator = new RemainingCapacitiesIndicator(_scope, _tvBox);
    _count = textLabel(QString(), 22, grey);
    _count->setParent(this);
    _count->setObjectName(QStringLiteral("reserveCount"));
    _count->setAlignment(Qt::AlignRight | Qt::AlignBottom);
}

void ReserveListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!appEnv().isTv || !_tvBox) return;
    const double r = ui::sizeRatio(double(width()));
    // Scales a design length by the screen's ratio and rounds to whole pixels.
    auto px = [r](double v) { return int(std::lround(v * r)); };
    auto font = [&](QLabel* l, int size) {
        QFont f = l->font();
        f.setPixelSize(std::max(1, px(size)));
        l->setFont(f);
    };
    font(_tvTitle, 36);
    font(_count, 22);
    const int m = px(40);
    _tvTitle->setGeometry(m, m, px(260), px(60));
    // Three columns: title, list, capacity and count. At a ratio of 1 and a width of 1920 the list
    // starts at 40 + 260 + 20 = 320 and is 960 wide, the right column starts at 1320 and is 560
    // wide. On narrower screens the list shrinks first, keeping 300 free on its right.
    const int listX = m + px(260) + px(20);
    const int listW = std::min(px(960), std::max(0, width() - listX - px(300)));
    _list->setGeometry(listX, 0, listW, height());
    const int rightX = listX + listW + px(40);
    const int rightW = std::max(0, width() - rightX - m);
    // Set again at each resize because the radius scales too. The selector names the box so the
    // indicator inside does not take on the background.
    _tvBox->setStyleSheet(
        QStringLiteral("#capacityBox { background: #1B1B1C; border-radius: %1px; }").arg(px(12)));
    const QSize ind = _indicator->sizeHint();
    _tvBox->setGeometry(rightX, m, rightW, ind.height() + px(24));
    // The indicator is a child of the box, so these coordinates are relative to it: centred
    // across, with 12 scaled pixels above and below.
    _indicator->setGeometry((rightW - ind.width()) / 2, px(12), ind.width(), ind.height());
    _count->setGeometry(rightX, height() - m - px(80), rightW, px(80));
}

QString ReserveListView::countText() const {
    return QString::number(_scope.read(filteredReserveListProvider).value().size()) +
           QStringLiteral("件");
}

void ReserveListView::_refresh() {
    const auto& items = _scope.read(filteredReserveListProvider).value();
    _list->setItems(items);
    // TV has no sort line, so the sort order goes under the count as a second line.
    _count->setText(appEnv().isTv ? countText() + QStringLiteral("\n放送日時順") : countText());
}

bool ReserveListView::_targetInList() const {
    if (!_target) return false;
    for (const auto& it : _scope.read(filteredReserveListProvider).value())
        if (it.id() == *_target) return true;
    return false;
}

// The same id again does nothing, so the list does not jump back. A new id that is not in the list
// yet stays pending, and the list listener scrolls when it appears.
void ReserveListView::setTargetReserveId(std::optional<std::uint32_t> id) {
    if (id == _target) return;
    _target = id;
    _targetSeen = _targetInList();
    _scrollPending = true;
    _scheduleTryScroll();
}

void ReserveListView::_scheduleTryScroll() {
    if (!_alive) return;
    QPointer<ReserveListView> self(this);
    // After the next frame: the list is drawn before it is moved.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_tryScrollToTarget();
    });
}

void ReserveListView::_tryScrollToTarget() {
    // Stopping here leaves _scrollPending set, so a target missing from the list can still be
    // reached when a later change brings it.
    if (!_shown() || !_target) return;
    const auto& items = _scope.read(filteredReserveListProvider).value();
    if (items.isEmpty()) return;
    int index = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].id() == *_target) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    if (!_list->isAttached()) {
        // Not laid out yet: look again a frame later.
        QPointer<ReserveListView> self(this);
        // Repeats until the list is measured, and ends by itself if the screen is hidden, because
        // visibility is tested first.
        QTimer::singleShot(16, this, [self] {
            if (self) self->_tryScrollToTarget();
        });
        return;
    }
    // The index comes from the same provider value that _refresh gave to the list, so it is also
    // the row index.
    _list->jumpToIndex(index);
    _scrollPending = false;
    ++_jumps;
}

void ReserveListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient depends on the height, so it is built for the current size at each paint.
    const QLinearGradient g = appEnv().isTv ? MyAppTheme::cmnGradientBgFillAtv(height())
                                            : MyAppTheme::cmnGradientBgFillGradation(height());
    p.fillRect(rect(), g);
}

}  // namespace korvane::reservations

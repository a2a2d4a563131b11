/*
 * Shows the points history as a list that a delegate paints from the shared history model. Each
 * change of that model runs _sync(), which refreshes the list's own rows when needed, picks one of
 * three stacked pages and asks for the first focus. A row stays one QVariantMap all the way to the
 * painter, which reads the keys "points", "dateTime" and "description". The order of the stacked
 * pages is known to the constructor, shown() and _sync(), so these three must change together.
 */
#include "points/clear_history_page.h"

#include "app/navigation/navigator.h"
#include "core/providers.h"
#include "ui/loading_indicator.h"
#include "ui/ui_env.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace korvane::points {

namespace {

// Holds the list's own copy of the rows. The whole map of a row travels under Qt::UserRole, and
// any other role gets an empty QVariant, so only a delegate that knows the keys can draw it.
class HistoryRows final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<QVariantMap> rows) {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::UserRole || !index.isValid() || index.row() >= _rows.size()) return {};
        return _rows[index.row()];
    }

  private:
    QList<QVariantMap> _rows;
};

// One history row: the time (small, grey) above the description, the points at the right in
// the points yellow, on the panel colour (lighter while focused), with the list's margins.
class HistoryDelegate final : public QStyledItemDelegate {
  public:
    HistoryDelegate(double r, QObject* parent) : QStyledItemDelegate(parent), _r(r) {}
    // A single row is both first and last and gets both margins: with _r at 1 its item is 48 + 62
    // + 112 + 1 = 223 high, against 63 for a row in the middle.
    [[nodiscard]] QPair<int, int> margins(const QModelIndex& index) const {
        const int last = index.model()->rowCount() - 1;
        return {index.row() == 0 ? static_cast<int>(48 * _r) : 0,
                index.row() == last ? static_cast<int>(112 * _r) : 0};
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&,
                                 const QModelIndex& index) const override {
        const auto m = margins(index);
        // One hairline between rows.
        return {100, m.first + static_cast<int>(62 * _r) + m.second + 1};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto m = margins(index);
        const QVariantMap row = index.data(Qt::UserRole).toMap();
        // The margins belong to the item but not to the panel, so the page's background shows
        // through them.
        const QRect panel(option.rect.left(), option.rect.top() + m.first, option.rect.width(),
                          static_cast<int>(62 * _r));
        // The selected row counts as focused only on the TV and in an active window; elsewhere a
        // click that selects a row doesn't light it up.
        const bool focused = option.state.testFlag(QStyle::State_HasFocus) ||
                             (option.state.testFlag(QStyle::State_Selected) &&
                              option.state.testFlag(QStyle::State_Active) && ui::isTv());
        p->fillRect(panel, focused ? ui::argb(0xFF3C3E43) : ui::argb(0xFF202122));
        // QRect::bottom() is the last pixel row inside the panel, so this line fills the one extra
        // pixel that sizeHint() adds.
        p->fillRect(QRect(panel.left(), panel.bottom() + 1, panel.width(), 1),
                    ui::argb(0xFF3A3A3E));
        const int pad = static_cast<int>(24 * _r);
        QFont small = option.font;
        small.setPixelSize(static_cast<int>(11 * _r));
        QFont body = option.font;
        body.setPixelSize(static_cast<int>(14 * _r));
        body.setWeight(QFont::DemiBold);
        QFont large = option.font;
        large.setPixelSize(static_cast<int>(24 * _r));
        large.setWeight(QFont::ExtraBold);
        const QString points = QString::number(row.value(QStringLiteral("points")).toLongLong());
        p->setFont(large);
        // Must be measured while the large font is set, because the text area ends one pad left of
        // the points. With _r at 1, a panel 810 wide and points 50 wide, 810 - 24 - (24 + 50 + 24)
        // = 688 remain for the text.
        const int pointsWidth = p->fontMetrics().horizontalAdvance(points);
        p->setPen(ui::argb(0xFFDBDB46));
        p->drawText(panel.adjusted(pad, 0, -pad, 0), Qt::AlignRight | Qt::AlignVCenter, points);
        const QRect text = panel.adjusted(pad, static_cast<int>(8 * _r), -pad - pointsWidth - pad,
                                          -static_cast<int>(8 * _r));
        p->setFont(small);
        p->setPen(ui::argb(0xFFA2A4AA));
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                    ClearHistoryPage::rowTime(row.value(QStringLiteral("dateTime")).toDateTime()));
        p->setFont(body);
        p->setPen(Qt::white);
        // fontMetrics() follows the painter's current font, so the body font has to be set before
        // the description is shortened.
        p->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                    p->fontMetrics().elidedText(row.value(QStringLiteral("description")).toString(),
                                                Qt::ElideRight, text.width()));
    }

  private:
    double _r;
};

}  // namespace

QString ClearHistoryPage::rowTime(const QDateTime& japanWallClock) {
    // toUTC() leaves a time marked as UTC alone and shifts one in another zone, so the Japan
    // fields must be stored as UTC: 21:05 UTC prints as 21:05. An invalid time gives an empty
    // string.
    return japanWallClock.toUTC().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

ClearHistoryPage::ClearHistoryPage(PointsEnvPtr env, QWidget* parent)
    : PointsPage(std::move(env), {Frame::header, QStringLiteral("ポイントの獲得履歴"), 810, true},
                 parent) {
    _model = &_env->scope->read(pointHistoryModelProvider);
    // Page 0 is the loading indicator, page 1 the list and page 2 the empty text, by the order of
    // the addWidget() calls below.
    _stack = new QStackedWidget(body());
    content()->addSpacing(24);
    content()->addWidget(_stack, 1);
    auto* loading = new QWidget(_stack);
    auto* lc = new QVBoxLayout(loading);
    lc->addWidget(ui::loadingIndicator(this, loading), 0, Qt::AlignCenter);
    _stack->addWidget(loading);
    _list = new QListView(_stack);
    _list->setObjectName(QStringLiteral("historyList"));
    _list->setFrameShape(QFrame::NoFrame);
    // The first and last rows are taller than the others, so the view must ask the delegate for
    // each size.
    _list->setUniformItemSizes(false);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _list->setFocusPolicy(tv() ? Qt::StrongFocus : Qt::NoFocus);
    _rows = new HistoryRows(_list);
    _list->setModel(_rows);
    _list->setItemDelegate(new HistoryDelegate(r(), _list));
    _stack->addWidget(_list);
    _stack->addWidget(label(kEmptyText, 14 * r(), 500, ui::argb(0xFFA2A4AA)));
    connect(_model, &NotifierBase::changed, this, [this] { _sync(); });
    // The signal reports only later changes; this call shows what the model already holds.
    _sync();
}

ClearHistoryPage::Shown ClearHistoryPage::shown() const {
    switch (_stack->currentIndex()) {
        case 0:
            return Shown::loading;
        case 1:
            return Shown::rows;
        default:
            return Shown::empty;
    }
}

int ClearHistoryPage::rowCount() const { return _rows->rowCount(); }

QStringList ClearHistoryPage::rowTexts(int row) const {
    // A row outside the list yields an invalid index and thus an empty map, which comes back as
    // "", "" and "0".
    const QVariantMap m = _rows->index(row).data(Qt::UserRole).toMap();
    return {rowTime(m.value(QStringLiteral("dateTime")).toDateTime()),
            m.value(QStringLiteral("description")).toString(),
            QString::number(m.value(QStringLiteral("points")).toLongLong())};
}

QPair<int, int> ClearHistoryPage::rowMargins(int row) const {
    // The row must exist, since margins() asks the index for its model and an invalid index has
    // none.
    return static_cast<HistoryDelegate*>(_list->itemDelegate())->margins(_rows->index(row));
}

bool ClearHistoryPage::firstRowFocused() const {
    return _list->hasFocus() && _list->currentIndex().row() == 0;
}

void ClearHistoryPage::_sync() {
    const QList<QVariantMap> rows = _model->history().value_or(QList<QVariantMap>{});
    // A reset makes the view drop its current row and selection, so it is skipped when the count
    // and the first row are unchanged. The isEmpty() test has to come before rows.first(), which
    // needs at least one element.
    if (rows.size() != _rows->rowCount() || rows.isEmpty() ||
        _rows->index(0).data(Qt::UserRole).toMap() != rows.first()) {
        static_cast<HistoryRows*>(_rows)->setRows(rows);
    }
    // Loading wins over rows already held: during a new fetch the indicator covers the list.
    if (_model->isLoading()) {
        _stack->setCurrentIndex(0);
    } else {
        _stack->setCurrentIndex(rows.isEmpty() ? 2 : 1);
    }
    _ensureInitialFocus();
}

void ClearHistoryPage::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    _ensureInitialFocus();
}

void ClearHistoryPage::_ensureInitialFocus() {
    // Called on every show and every sync, so it has to be cheap to call again; the tries are
    // counted over the page's whole life and never reset.
    if (!tv() || _model->isLoading() || _rows->rowCount() == 0 || firstRowFocused() ||
        _tries >= kMaxFocusTries)
        return;
    // Without a navigator or a route the page counts as being on top. A covered page returns
    // before the count, so waiting below another page uses up no try.
    if (Navigator* nav = Navigator::of(this)) {
        Route* route = nav->routeOf(this);
        if (route != nullptr && !route->isCurrent()) return;
    }
    ++_tries;
    QPointer<ClearHistoryPage> self(this);
    // Runs from the event loop, after the current show or sync has finished. The rows and the
    // focus may have changed by then, so both are tested again.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->_rows->rowCount() == 0 || self->firstRowFocused()) return;
            self->_list->setCurrentIndex(self->_rows->index(0));
            self->_list->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace korvane::points

/*
 * Shows either a centred text or a scrolling column of equal rows made on demand. _rows has one
 * slot per notice, null until that row is built, and the content widget is given the height of all
 * rows, so the scroll bar is right from the start. setRows and size changes go through
 * _layoutContent to _buildNear, which fills the slots around the visible part through _build;
 * showing and scrolling call _buildNear directly. Built rows stay until the next setRows.
 */
#include "points/notification_tab_page.h"

#include "app/themes.h"
#include "points/notification_list_button.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>

namespace korvane::points {

NotificationTabPage::NotificationTabPage(QWidget* parent) : QWidget(parent) {
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, ui::isTv() ? 24 : 14, 500);
    QColor c(Qt::white);
    c.setAlphaF(0.7);
    look.color = c;
    _empty = new ui::TextView(QString(), look, this);
    _empty->setAlignment(Qt::AlignCenter);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // _layoutContent sizes the content itself, since the unbuilt rows have no widgets to give it a
    // height.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    stack->addWidget(_empty);
    stack->addWidget(_scroll);
    // The rows take the viewport's width, which the scroll area sets after this page's size.
    _scroll->viewport()->installEventFilter(this);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _buildNear(); });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { _onFocusChanged(now); });
}

NotificationTabPage::~NotificationTabPage() = default;

// Drops the old rows whatever they showed, so callers should skip it when nothing changed. A
// negative count is treated as zero.
void NotificationTabPage::setRows(int count, RowFactory factory, const QString& emptyText) {
    for (NotificationListButton* row : _rows) delete row;
    _rows.assign(static_cast<size_t>(std::max(0, count)), nullptr);
    _factory = std::move(factory);
    _empty->setText(emptyText);
    auto* stack = static_cast<QStackedLayout*>(layout());
    stack->setCurrentWidget(count > 0 ? static_cast<QWidget*>(_scroll) : _empty);
    // Back to the top before the layout, so the first rows built are those at the start of the new
    // list.
    _scroll->verticalScrollBar()->setValue(0);
    _layoutContent();
}

NotificationListButton* NotificationTabPage::row(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return _rows[static_cast<size_t>(index)];
}

int NotificationTabPage::builtCount() const {
    int n = 0;
    for (const NotificationListButton* row : _rows) n += row != nullptr;
    return n;
}

QString NotificationTabPage::emptyText() const { return count() == 0 ? _empty->text() : QString(); }

// Works for a row far outside the visible part: it is built at its final place, and scrolling to
// it then builds its neighbours. An index out of range gives null.
NotificationListButton* NotificationTabPage::showRow(int index) {
    NotificationListButton* row = _build(index);
    if (row != nullptr) _scroll->ensureWidgetVisible(row, 0, 0);
    return row;
}

void NotificationTabPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Rows set while the page was hidden were not built, so they are made now.
    _buildNear();
}

void NotificationTabPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _layoutContent();
}

bool NotificationTabPage::eventFilter(QObject* watched, QEvent* e) {
    // Only listens: the resize still goes on to the viewport.
    if (watched == _scroll->viewport() && e->type() == QEvent::Resize) _layoutContent();
    return QWidget::eventFilter(watched, e);
}

void NotificationTabPage::_layoutContent() {
    _rowHeight = NotificationListButton::rowHeight(ui::sizeRatio(this));
    const int w = _scroll->viewport()->width();
    // At 64 a row, 1000 notices make the content 64000 high, though few rows exist.
    _content->resize(w, _rowHeight * count());
    for (size_t i = 0; i < _rows.size(); ++i) {
        if (_rows[i] != nullptr)
            _rows[i]->setGeometry(0, static_cast<int>(i) * _rowHeight, w, _rowHeight);
    }
    _buildNear();
}

void NotificationTabPage::_buildNear() {
    // A tab that is not shown builds nothing until it is.
    if (_rows.empty() || !_factory || !isVisible()) return;
    const int top = _scroll->verticalScrollBar()->value();
    // At least one row high, so a viewport that has no height yet still gets its first rows.
    const int h = std::max(_scroll->viewport()->height(), _rowHeight);
    // Half a viewport above and below is built too, so the focus always has a row to move
    // to and a scroll step shows rows already made.
    const int first = std::max(0, (top - h / 2) / _rowHeight);
    const int last = std::min(count() - 1, (top + h + h / 2) / _rowHeight);
    for (int i = first; i <= last; ++i) _build(i);
}

NotificationListButton* NotificationTabPage::_build(int index) {
    if (index < 0 || index >= count()) return nullptr;
    // A reference into _rows, so the assignment below fills the slot. A slot already filled is
    // returned as it is; one left null by the factory is tried again next time.
    NotificationListButton*& slot = _rows[static_cast<size_t>(index)];
    if (slot != nullptr || !_factory) return slot;
    slot = _factory(index, _content);
    if (slot == nullptr) return nullptr;
    slot->setGeometry(0, index * _rowHeight, _scroll->viewport()->width(), _rowHeight);
    // A child added to a parent that is already visible stays hidden until it is shown.
    slot->show();
    return slot;
}

void NotificationTabPage::_onFocusChanged(QWidget* now) {
    // The signal covers the whole application, so focus outside this page's rows is ignored.
    // Scrolling to a focused row changes the scroll bar's value, which builds the rows after it.
    if (now == nullptr || !_content->isAncestorOf(now)) return;
    _scroll->ensureWidgetVisible(now, 0, 0);
}

}  // namespace korvane::points

/*
 * Shows stored keywords as a scrollable column with a heading and a clear-all button. setEntries()
 * compares the new keywords with those on display and rebuilds the column only when they differ.
 * Presses go to the owner's callbacks through queued connections; the list removes nothing by
 * itself and changes only when setEntries() is called again.
 */
#include "search/search_history_list.h"

#include "search/search_plain_row.h"
#include "ui/interactive_button.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::search {

namespace {

constexpr int kRowHeight = 44;

// The small round cross at a row's end.
class DeleteCross final : public ui::InteractiveButton {
  public:
    explicit DeleteCross(QWidget* parent)
        : ui::InteractiveButton({.focusPolicy = Qt::NoFocus}, parent) {
        setFixedSize(22, 22);
        setAccessibleName(QStringLiteral("削除"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isHovered() ? ui::argb(0xFF585A60) : ui::argb(0xFF3A3B40));
        p.drawEllipse(rect());
        p.setPen(QPen(ui::argb(0xFFE0E0E0), 1.6));
        // The inset leaves an 8 by 8 square in the middle of the 22-pixel disc for the two
        // strokes.
        const QRectF c = QRectF(rect()).adjusted(7, 7, -7, -7);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
};

}  // namespace

SearchHistoryList::SearchHistoryList(Actions actions, QWidget* parent)
    : QScrollArea(parent), _actions(std::move(actions)), _column(new QWidget) {
    setObjectName(QStringLiteral("searchHistoryList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    viewport()->setAutoFillBackground(false);
    viewport()->setStyleSheet(QStringLiteral("background:transparent"));
    _column->setObjectName(QStringLiteral("historyColumn"));
    // The id selector limits the rule to the column, so this sheet does not restyle the rows
    // inside it.
    _column->setStyleSheet(QStringLiteral("#historyColumn{background:transparent}"));
    _layout = new QVBoxLayout(_column);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Makes the scroll area the owner of the column; the layout has to be set before this call.
    setWidget(_column);
}

void SearchHistoryList::setEntries(const std::vector<store::SearchHistory>& entries) {
    QStringList next;
    for (const auto& e : entries) next << e.keyword;
    // Only keywords and their order count. The count() test lets a first call with an empty
    // history through, since _keywords starts empty too and the list would otherwise stay visible.
    if (next == _keywords && _layout->count() > 0) return;
    _keywords = next;
    // takeAt() hands over the item, so both it and its widget are deleted here; widget() is null
    // for the closing stretch, which delete accepts. The rows go at once, so this must not run
    // inside one of their own signal handlers.
    while (QLayoutItem* item = _layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A rebuild with keywords shows the list even if the owner had hidden it.
    setVisible(!_keywords.isEmpty());
    if (_keywords.isEmpty()) return;
    const ThemeData& theme = ui::themeOf(this);

    auto* head = new QWidget(_column);
    head->setFixedHeight(kRowHeight);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("最近の検索"), head);
    title->setFont(ui::styleFont(theme.textTheme.bodyMedium, 14, 600));
    title->setStyleSheet(QStringLiteral("color:#A2A4AA"));
    auto* clear = new QPushButton(QStringLiteral("すべてを消す"), head);
    clear->setObjectName(QStringLiteral("historyClearAll"));
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(ui::styleFont(theme.textTheme.bodyMedium, 14, 500));
    clear->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:4px 8px}")
                             .arg(theme.colorScheme.primary.name()));
    // Queued: the action rebuilds these rows, the pressed one among them.
    connect(
        clear, &QPushButton::clicked, this,
        [this] {
            if (_actions.removeAll) _actions.removeAll();
        },
        Qt::QueuedConnection);
    hl->addWidget(title);
    hl->addStretch(1);
    hl->addWidget(clear);
    _layout->addWidget(head);

    for (const QString& keyword : std::as_const(_keywords)) {
        auto* row = new SearchPlainRow(keyword, QString(), _column);
        row->setObjectName(QStringLiteral("historyEntry"));
        row->setFixedHeight(kRowHeight);
        // The keyword is captured by value, because _keywords may have been replaced before the
        // queued call runs.
        connect(
            row, &QAbstractButton::clicked, this,
            [this, keyword] {
                if (_actions.search) _actions.search(keyword);
            },
            Qt::QueuedConnection);
        // The cross is a button lying on the row's button and takes its own presses, so deleting a
        // keyword does not also search for it.
        auto* cross = new DeleteCross(row);
        cross->setObjectName(QStringLiteral("historyDelete"));
        connect(
            cross, &QAbstractButton::clicked, this,
            [this, keyword] {
                if (_actions.remove) _actions.remove(keyword);
            },
            Qt::QueuedConnection);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 12, 0);
        rl->addStretch(1);
        rl->addWidget(cross);
        _layout->addWidget(row);
    }
    // Takes up the spare height, so a short history stays at the top.
    _layout->addStretch(1);
}

}  // namespace korvane::search

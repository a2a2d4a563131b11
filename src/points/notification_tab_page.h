#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvane::ui {
class TextView;
}

namespace korvane::points {

class NotificationListButton;

// One tab of the notices list: a centred text when the tab has no notices, otherwise a
// scrolling column of equal rows that are built only as they come near the visible part
// (a tab of a thousand notices opens as fast as one of twenty). A row that takes the focus
// is scrolled into view, and the rows beyond it are built before the focus can move there.
class NotificationTabPage final : public QWidget {
    Q_OBJECT
  public:
    using RowFactory = std::function<NotificationListButton*(int index, QWidget* parent)>;

    explicit NotificationTabPage(QWidget* parent = nullptr);
    ~NotificationTabPage() override;

    // Replaces the rows: `count` rows, each built by `factory` when needed; `emptyText`
    // shows when there are none.
    void setRows(int count, RowFactory factory, const QString& emptyText);
    [[nodiscard]] int count() const { return static_cast<int>(_rows.size()); }
    // The row at `index` when it is built, else null.
    [[nodiscard]] NotificationListButton* row(int index) const;
    [[nodiscard]] int builtCount() const;
    // Builds the row at `index` (and scrolls it into view).
    NotificationListButton* showRow(int index);
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] ui::TextView* emptyView() const { return _empty; }
    // The shown text when the tab is empty, else empty.
    [[nodiscard]] QString emptyText() const;

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _layoutContent();
    void _buildNear();
    NotificationListButton* _build(int index);
    void _onFocusChanged(QWidget* now);

    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    ui::TextView* _empty = nullptr;
    std::vector<NotificationListButton*> _rows;
    int _rowHeight = 64;
    RowFactory _factory;
};

}  // namespace korvane::points

#pragma once

// A list of fixed-height rows that exist only while in view (and half a view around it, made a
// turn of the loop after the rows in view), separated by 1 px dividers: the search screen's
// result lists, whatever their length.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

namespace korvane::search {

class SearchResultList final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // Makes row `index` (a child of `parent`, sized by the list).
    using RowFactory = std::function<QWidget*(int index, QWidget* parent)>;
    static constexpr int kDivider = 1;
    // Where a row brought into view stands: this share of the view from the top.
    static constexpr double kTargetFraction = 0.1;
    static constexpr int kScrollMs = 300;

    explicit SearchResultList(int rowHeight, QWidget* parent = nullptr);

    // New rows: every row made before goes; the scroll offset is kept as far as it reaches.
    void setRows(int count, RowFactory factory);
    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] int rowHeight() const { return _rowHeight; }
    // The top of row `index` in list coordinates.
    [[nodiscard]] int rowTop(int index) const { return index * (_rowHeight + kDivider); }
    // Laid out and shown.
    [[nodiscard]] bool isAttached() const;
    // The offset that puts row `index` 10 % from the top, clamped to the list.
    [[nodiscard]] int targetOffsetFor(int index) const;
    // Scrolls row `index` (clamped to the rows) to 10 % from the top, animated (300 ms,
    // ease-in-out) or at once; nothing without rows or while not attached.
    void scrollToRow(int index, bool animated = true);
    [[nodiscard]] int offset() const;
    [[nodiscard]] int maximumOffset() const;
    // The rows that exist now, by index.
    [[nodiscard]] const QHash<int, QWidget*>& builtRows() const { return _rows; }
    [[nodiscard]] QWidget* rowAt(int index) const { return _rows.value(index); }
    [[nodiscard]] bool isScrolling() const { return _anim->state() == QAbstractAnimation::Running; }

  signals:
    void scrollFinished();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* e) override;
    bool viewportEvent(QEvent* e) override;

  private:
    void _updateRange();
    // Makes the rows in view (and, `withBand`, half a view either side; rows outside go).
    void _layoutRows(bool withBand);

    int _rowHeight;
    int _count = 0;
    RowFactory _factory;
    QHash<int, QWidget*> _rows;
    QVariantAnimation* _anim;
    // The band is made once the rows in view have been painted.
    bool _bandWanted = false;
    QTimer* _band;
};

}  // namespace korvane::search

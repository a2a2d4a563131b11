#pragma once

// The programme tab's pager: one page per result page, side by side, of which only the
// current one and its neighbours exist. It moves when told to (there is no swipe): over
// 220 ms with an ease-out curve, reporting the page it settled on once, at the end; or at once
// without a report (the caller already knows where it is).

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace korvane::search {

class SearchResultPager final : public QWidget {
    Q_OBJECT
  public:
    using PageFactory = std::function<QWidget*(int page, QWidget* parent)>;

    explicit SearchResultPager(QWidget* parent = nullptr);
    ~SearchResultPager() override;

    // New pages: every page made before goes; the pager stays at `current` (clamped).
    void setPages(int count, int current, PageFactory factory);
    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] int currentPage() const { return _target; }
    // Animated over `durationMs`, or at once for 0.
    void moveTo(int page, int durationMs);
    [[nodiscard]] bool isMoving() const { return _anim->state() == QAbstractAnimation::Running; }
    // The pages that exist now.
    [[nodiscard]] const std::map<int, QWidget*>& builtPages() const { return _pages; }
    [[nodiscard]] QWidget* page(int index) const;

  signals:
    void settled(int page);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void _ensurePages(bool withNeighbours = false);
    void _layout();
    void _deleteRetired();

    int _count = 0;
    int _target = 0;
    double _position = 0;  // in pages
    PageFactory _factory;
    std::map<int, QWidget*> _pages;
    QVariantAnimation* _anim;
    // The neighbours of the page shown are made once that page has been painted.
    bool _neighboursWanted = false;
    QTimer* _neighbours;
    // Pages replaced by setPages, hidden; they go with the neighbours' turn, so that deleting
    // their rows does not hold the first frame of the new pages.
    std::vector<QWidget*> _retired;
};

}  // namespace korvane::search

#pragma once

// A pager of full-width pages with page dots: the arrow keys page it, select opens the
// current page, down leaves it for the next section. On the desktop edition it shows arrow
// buttons over its ends while the mouse is over it.

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QWidget>

#include <functional>

namespace korvane::home {

class CarouselArrow;

class SimpleCarousel final : public QWidget {
    Q_OBJECT
  public:
    // `onTap` is called with the index of the current page; `onDown` moves the focus on
    // (none: the down key is left to the framework).
    SimpleCarousel(std::function<void(int)> onTap, std::function<void()> onDown,
                   QWidget* parent = nullptr);

    // Takes the pages (the carousel owns them). A list of another length goes back to page 0.
    void setItems(const QList<QWidget*>& items);
    [[nodiscard]] const QList<QWidget*>& items() const { return _items; }
    [[nodiscard]] int currentPage() const { return _page; }
    [[nodiscard]] int pageHeight() const;
    [[nodiscard]] bool hovered() const { return _hovered; }
    [[nodiscard]] bool canScrollLeft() const { return _page > 0; }
    [[nodiscard]] bool canScrollRight() const { return _page < _items.size() - 1; }
    [[nodiscard]] CarouselArrow* leftArrow() const { return _left; }
    [[nodiscard]] CarouselArrow* rightArrow() const { return _right; }
    // Steps one page back (-1) or on (+1), animated; nothing with at most one page.
    void movePage(int step);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void _layoutPages();
    void _fitHeight();
    void _onPageChanged();
    void _refreshArrows();

    std::function<void(int)> _onTap;
    std::function<void()> _onDown;
    QScrollArea* _pager = nullptr;
    QWidget* _strip = nullptr;
    QList<QWidget*> _items;
    QList<QWidget*> _detailButtons;
    QPropertyAnimation* _anim = nullptr;
    CarouselArrow* _left = nullptr;
    CarouselArrow* _right = nullptr;
    int _page = 0;
    bool _hovered = false;
};

}  // namespace korvane::home

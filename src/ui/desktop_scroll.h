#pragma once

#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace korvane::ui {

// A desktop page gets at least 1224 x 664: in a smaller space it keeps that size along the
// short side and scrolls there (vertically when too low, horizontally when too narrow, both
// when both), instead of being squeezed. The scroll bars float over the page.
class DesktopScrollView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 1224;
    static constexpr int kMinHeight = 664;

    explicit DesktopScrollView(QWidget* page, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* page() const { return _page; }
    [[nodiscard]] bool scrollsHorizontally() const { return width() < kMinWidth; }
    [[nodiscard]] bool scrollsVertically() const { return height() < kMinHeight; }
    [[nodiscard]] QScrollBar* horizontalBar() const { return _h; }
    [[nodiscard]] QScrollBar* verticalBar() const { return _v; }
    // Scrolls so that `widget` (inside the page) is visible.
    void ensureVisible(QWidget* widget);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    void _place();
    QPointer<QWidget> _page;
    QScrollBar* _h;
    QScrollBar* _v;
};

// On the desktop edition: the page in a DesktopScrollView. Otherwise the page itself.
[[nodiscard]] QWidget* withDesktopScroll(QWidget* page);

// On the TV edition: after the current frame, scrolls every scroll view around the focused
// widget so that it stands at their leading edge (150 ms, ease-out). Elsewhere nothing.
void reensureFocusVisible();

// This system never runs on a phone: the orientation hooks change nothing.
[[nodiscard]] bool isThisPhone();
void lockOrientation();
void unlockOrientation();
// Applies the phone's portrait lock (nothing here) and returns the child unchanged.
[[nodiscard]] QWidget* orientationLockerView(QWidget* child);

}  // namespace korvane::ui

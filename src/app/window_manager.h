#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QWidget;

namespace korvane {

// One display as the window sizing reads it. Missing values fall back: the visible area's
// position to the origin, its size to the full size, the scale factor to 1.
struct DisplayInfo {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    std::optional<double> scaleFactor;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// The desktop window manager as the pages that size the window need it. Sizes and bounds
// are the window's outer ones (frame included), in logical pixels.
class WindowManager : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Whether the window's position can be read and set (not on Wayland).
    [[nodiscard]] virtual bool hasPosition() const = 0;
    [[nodiscard]] virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual void setSize(const QSizeF& size) = 0;
    [[nodiscard]] virtual QSizeF minimumSize() const = 0;
    virtual void setMinimumSize(const QSizeF& size) = 0;
    [[nodiscard]] virtual double devicePixelRatio() const = 0;
    [[nodiscard]] virtual QList<DisplayInfo> displays() const = 0;
    // Without a position: the display the window is on, when known.
    [[nodiscard]] virtual std::optional<DisplayInfo> currentDisplay() const = 0;

  signals:
    void moved();
    void resized();
};

// A Qt window: the outer size is the content size plus the frame overhead measured after
// the first frame.
class QtWindowManager final : public WindowManager {
    Q_OBJECT
  public:
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);

    [[nodiscard]] bool hasPosition() const override;
    [[nodiscard]] QRectF bounds() const override;
    void setBounds(const QRectF& bounds) override;
    void setSize(const QSizeF& size) override;
    [[nodiscard]] QSizeF minimumSize() const override;
    void setMinimumSize(const QSizeF& size) override;
    [[nodiscard]] double devicePixelRatio() const override;
    [[nodiscard]] QList<DisplayInfo> displays() const override;
    [[nodiscard]] std::optional<DisplayInfo> currentDisplay() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> _window;
};

// A window manager of plain values for tests: what the pages set is kept and counted.
class FakeWindowManager final : public WindowManager {
    Q_OBJECT
  public:
    using WindowManager::WindowManager;

    [[nodiscard]] bool hasPosition() const override { return _hasPosition; }
    [[nodiscard]] QRectF bounds() const override { return _bounds; }
    void setBounds(const QRectF& bounds) override {
        _bounds = bounds;
        ++boundsSets;
    }
    void setSize(const QSizeF& size) override {
        _bounds.setSize(size);
        ++sizeSets;
    }
    [[nodiscard]] QSizeF minimumSize() const override { return _minimum; }
    void setMinimumSize(const QSizeF& size) override {
        _minimum = size;
        ++minimumSets;
    }
    [[nodiscard]] double devicePixelRatio() const override { return _ratio; }
    [[nodiscard]] QList<DisplayInfo> displays() const override { return _displays; }
    [[nodiscard]] std::optional<DisplayInfo> currentDisplay() const override {
        if (_displays.isEmpty()) return std::nullopt;
        return _displays.front();
    }

    void setHasPosition(bool has) { _hasPosition = has; }
    void setDevicePixelRatio(double ratio) { _ratio = ratio; }
    void setDisplays(QList<DisplayInfo> displays) { _displays = std::move(displays); }
    // The user moved or resized the window.
    void moveTo(const QRectF& bounds) {
        _bounds = bounds;
        emit moved();
    }
    void resizeTo(const QSizeF& size) {
        _bounds.setSize(size);
        emit resized();
    }
    void placeAt(const QRectF& bounds) { _bounds = bounds; }

    int boundsSets = 0;
    int sizeSets = 0;
    int minimumSets = 0;

  private:
    bool _hasPosition = true;
    QRectF _bounds{0, 0, 1280, 800};
    QSizeF _minimum;
    double _ratio = 1.0;
    QList<DisplayInfo> _displays;
};

}  // namespace korvane

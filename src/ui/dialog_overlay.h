#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvane::ui {

// The panel of a dialog: it knows its width for a window size and sets its inner metrics for
// it, so a resize relays it out without building it again.
class DialogPanel : public QWidget {
    Q_OBJECT
  public:
    explicit DialogPanel(QWidget* parent = nullptr);

    // The panel's width for the window size (before the window caps it).
    [[nodiscard]] virtual double panelWidth(QSize screen) const = 0;
    // Paddings, gaps and fonts for the window size.
    virtual void applyMetrics(QSize screen) = 0;

    void setCornerRadius(double radius);
    [[nodiscard]] double cornerRadius() const { return _radius; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    double _radius = 0;
};

// A modal dialog drawn over a window: a barrier covering the whole window (black at alpha 140)
// that swallows pointer input, and a panel centred on it. It never runs a nested event loop:
// `closed` fires once when it goes (closed by its buttons, by `close`, or torn down with its
// window), and callers continue from there.
class DialogOverlay final : public QWidget {
    Q_OBJECT
  public:
    // Opens over the window that holds `context`.
    DialogOverlay(QWidget* context, DialogPanel* panel);
    ~DialogOverlay() override;

    // Whether Escape (a "back" request) closes it; the barrier never does.
    void setPopsAllowed(bool allowed) { _popsAllowed = allowed; }
    [[nodiscard]] bool popsAllowed() const { return _popsAllowed; }
    // Extra horizontal shift of the panel (the TV edition's nested navigator moves it left).
    void setPanelShift(double dx);
    [[nodiscard]] double panelShift() const { return _shift; }
    // Keeps the panel this far from the window's edges.
    void setInset(QMargins inset);
    // Takes focus when shown; none: the overlay itself holds it.
    void setInitialFocus(QWidget* widget) { _initialFocus = widget; }

    [[nodiscard]] DialogPanel* panel() const { return _panel; }
    [[nodiscard]] bool isClosing() const { return _closing; }
    [[nodiscard]] static QColor barrierColor() { return {0, 0, 0, 140}; }

    // Shows it on top of the window (the dialog functions call this).
    void open();
    // Closes it (once); the continuation runs from `closed`.
    void close();
    // Lays the panel out again for the window's size.
    void relayout();

  signals:
    void closed();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void _emitClosed();

    QPointer<QWidget> _host;
    DialogPanel* _panel;
    QPointer<QWidget> _initialFocus;
    QPointer<QWidget> _previousFocus;
    QMargins _inset;
    double _shift = 0;
    bool _popsAllowed = true;
    bool _closing = false;
    bool _emitted = false;
};

// The dialog on top of the window that holds `widget`, or null.
[[nodiscard]] DialogOverlay* topDialog(const QWidget* widget);
// Every open dialog of that window, lowest first.
[[nodiscard]] QList<DialogOverlay*> openDialogs(const QWidget* widget);

}  // namespace korvane::ui

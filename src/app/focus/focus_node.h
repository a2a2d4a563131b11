#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvane {

// A handle on a focus target that one part owns and another part fills: the owner hands the
// node out, the screen attaches the widget that stands for it, and the owner can then ask
// whether it has focus or give it focus. A node without a widget has no context.
class FocusNode final : public QObject {
    Q_OBJECT
  public:
    explicit FocusNode(QString label, QObject* parent = nullptr);

    [[nodiscard]] const QString& label() const { return _label; }
    // Attaches the widget (replacing an earlier one); the node does not own it.
    void attach(QWidget* widget);
    void detach();
    [[nodiscard]] QWidget* widget() const { return _widget.data(); }
    // The node has a widget that still exists.
    [[nodiscard]] bool hasContext() const { return !_widget.isNull(); }
    // The node's widget can take focus now.
    [[nodiscard]] bool canRequestFocus() const;
    [[nodiscard]] bool hasFocus() const;
    // Gives the widget focus; returns whether it could.
    bool requestFocus();

    // Directional traversal leaves the attached widget out.
    void setSkipTraversal(bool skip);
    [[nodiscard]] bool skipTraversal() const { return _skipTraversal; }

    // While off, the node refuses focus: canRequestFocus is false and requestFocus does
    // nothing. On by default.
    void setCanRequestFocus(bool can);

    // A scope node stands for a widget that holds focusable widgets rather than taking focus
    // itself: it can take focus when something inside it can, and requestFocus gives the focus
    // to the widget inside it that had it last (else the first one in reading order).
    void setScope(bool scope);
    [[nodiscard]] bool isScope() const { return _scope; }

  private:
    [[nodiscard]] QWidget* _scopeTarget() const;

    QString _label;
    QPointer<QWidget> _widget;
    QPointer<QWidget> _lastFocusedInside;
    QMetaObject::Connection _focusWatch;
    bool _skipTraversal = false;
    bool _canRequestFocus = true;
    bool _scope = false;
};

}  // namespace korvane

#pragma once

#include "ui/interactive_button.h"

#include <QColor>
#include <QString>

class QVariantAnimation;

namespace korvane {

// One entry of the shell's left menu (also the notice bell). The shell decides the picture
// for each state; the tile draws its box, the picture and, in the opened TV panel, the
// label. A tile whose entry is not enabled is drawn faded and ignores taps, but still shows,
// takes hover and takes focus.
class LeftMenuTile final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    enum class Look { desktop, tv };

    LeftMenuTile(Look look, int index, const QString& label, QWidget* parent = nullptr);

    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] Look look() const { return _look; }
    [[nodiscard]] const QString& label() const { return _label; }

    void setIconPath(const QString& path);
    [[nodiscard]] const QString& iconPath() const { return _iconPath; }
    void setItemEnabled(bool enabled);
    [[nodiscard]] bool isItemEnabled() const { return _itemEnabled; }
    // TV: the panel is open (label shown, wide box).
    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    // TV: the screen's width / 1920.
    void setScale(double scale);
    void setPrimaryColor(const QColor& color);
    void setLabelColors(const QColor& focused, const QColor& normal);
    // The box colour being drawn now (for tests and screenshots).
    [[nodiscard]] QColor boxColor() const { return _box; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    void _updateBox();

    Look _look;
    int _index;
    QString _label;
    QString _iconPath;
    bool _itemEnabled = true;
    bool _expanded = false;
    double _scale = 1.0;
    QColor _primary{0xBB, 0xAD, 0xFF};
    QColor _labelFocused{Qt::black};
    QColor _labelNormal{Qt::white};
    QColor _box{Qt::black};
    QVariantAnimation* _boxAnim;
};

}  // namespace korvane

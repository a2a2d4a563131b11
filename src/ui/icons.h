#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace korvane::ui {

// Simple line glyphs the kit draws itself (arrows, dots, plus).
enum class Glyph { chevronLeft, chevronRight, moreVert, backIos, plus };

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color);

// An SVG file drawn into `size` (aspect kept, centred) with every shape in `color`
// (source-in); a null pixmap when the file does not parse.
[[nodiscard]] QPixmap tintedSvg(const QString& filePath, QSize size, const QColor& color,
                                qreal devicePixelRatio = 1.0);
// As tintedSvg, for SVG bytes.
[[nodiscard]] QPixmap tintedSvgData(const QByteArray& svg, QSize size, const QColor& color,
                                    qreal devicePixelRatio = 1.0);

// An SVG file drawn in its own colours; a null pixmap when it does not parse.
[[nodiscard]] QPixmap svgPixmap(const QString& filePath, QSize size, qreal devicePixelRatio = 1.0);

// The file of an asset path as the kit's callers write it ("assets/icons/x.svg").
[[nodiscard]] QString assetFile(const QString& assetPath);

// A square icon: a tinted SVG asset or a glyph, transparent for the mouse. An invalid colour
// takes the palette's ButtonText, so a parent row can colour it.
class IconView final : public QWidget {
    Q_OBJECT
  public:
    IconView(const QString& assetPath, int size, const QColor& color, QWidget* parent = nullptr);
    IconView(Glyph glyph, int size, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return _color; }
    void setScale(double scale);
    [[nodiscard]] const QString& assetPath() const { return _asset; }
    [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _asset;
    std::optional<Glyph> _glyph;
    int _size;
    QColor _color;
    double _scale = 1.0;
};

}  // namespace korvane::ui

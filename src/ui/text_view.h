#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace korvane::ui {

// How a run of text looks: font, colour, a line height as a multiple of the font size
// (none: the font's natural height) and an optional shadow.
struct TextLook {
    QFont font;
    QColor color;  // invalid: the widget's palette (WindowText), so a parent can colour it
    std::optional<double> lineHeight;
    std::optional<QColor> shadowColor;
    double shadowBlur = 0;
};

// A text view that draws with exact line heights, wraps at word or character boundaries
// (Japanese has no spaces) and reports its height for a width, so panels can follow their
// content. Transparent for the mouse; a parent button handles presses.
class TextView final : public QWidget {
    Q_OBJECT
  public:
    explicit TextView(const QString& text, TextLook look, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return _text; }
    void setLook(const TextLook& look);
    [[nodiscard]] const TextLook& look() const { return _look; }
    void setColor(const QColor& color);
    // Qt::AlignLeft | Qt::AlignTop by default.
    void setAlignment(Qt::Alignment alignment);
    [[nodiscard]] Qt::Alignment alignment() const { return _alignment; }
    // Single line, with "…" where it does not fit (wrapping is the default).
    void setSingleLine(bool single);
    void setOpacity(double opacity);
    // Single line only: a text too wide for the view is drawn smaller, down to `minPixelSize`,
    // before it is elided.
    void setShrinkToFit(int minPixelSize);
    // The pixel size the last paint used.
    [[nodiscard]] int paintedPixelSize() const { return _paintedSize; }

    [[nodiscard]] bool hasHeightForWidth() const override { return !_single; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The natural width of the text on one line.
    [[nodiscard]] int naturalWidth() const;
    // Whether the last paint had to cut the text (elided or taller than the widget).
    [[nodiscard]] bool wasTruncated() const { return _truncated; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] double lineStep() const;
    double layoutLines(int width, std::vector<std::pair<int, int>>* lines) const;

    QString _text;
    TextLook _look;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    bool _single = false;
    double _opacity = 1.0;
    int _shrinkMin = 0;
    int _paintedSize = 0;
    mutable bool _truncated = false;
    // Measures of the text in its font, kept until either changes.
    void _forgetMeasures();
    void _breakLines(int width, std::vector<std::pair<int, int>>& lines) const;
    mutable std::optional<int> _naturalWidth;
    mutable int _linesWidth = -1;
    mutable std::vector<std::pair<int, int>> _lines;
};

}  // namespace korvane::ui

#pragma once

#include "ui/prepared_text.h"
#include "ui/text_look.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::ui {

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
    [[nodiscard]] bool isSingleLine() const { return _single; }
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

    // This text measured and drawn ahead on a worker (see PreparedText). Its measures stand in
    // for the font's while the view's text and look are the ones prepared and the view is at
    // least the text's natural width; its drawn lines, while the view stands on the colour
    // they were drawn onto, at full opacity. Otherwise the view measures and draws in place.
    void setPrepared(std::shared_ptr<const PreparedText> prepared);
    // The solid colour the view's parent paints under its text, if any.
    void setBackdrop(std::optional<QColor> color);
    // Whether the last paint drew the prepared lines.
    [[nodiscard]] bool paintedPrepared() const { return _paintedPrepared; }

    // Breaks `text` into lines no wider than `width` in `font`, at word boundaries or, where a
    // word is too long (Japanese has no spaces), anywhere: (start, length) of each line.
    static void breakLines(const QString& text, const QFont& font, int width,
                           std::vector<std::pair<int, int>>& lines);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] double lineStep() const;
    double layoutLines(int width, std::vector<std::pair<int, int>>* lines) const;
    // The prepared measures when they stand for this view's text at `width`.
    [[nodiscard]] const PreparedText::Measures* _preparedAt(int width) const;
    bool _paintPrepared(QPainter& p);
    // The whole-pixel origin (the baseline's left end) of line `index` of `count`.
    [[nodiscard]] QPointF _lineOrigin(int index, int count, double advance, double step,
                                      double ascentInLine) const;

    QString _text;
    TextLook _look;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    bool _single = false;
    double _opacity = 1.0;
    int _shrinkMin = 0;
    int _paintedSize = 0;
    mutable bool _truncated = false;
    bool _paintedPrepared = false;
    std::shared_ptr<const PreparedText> _prepared;
    std::optional<QColor> _backdrop;
    // Measures of the text in its font, kept until either changes.
    void _forgetMeasures();
    mutable std::optional<int> _naturalWidth;
    mutable int _linesWidth = -1;
    mutable std::vector<std::pair<int, int>> _lines;
};

}  // namespace korvane::ui

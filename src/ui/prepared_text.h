#pragma once

#include "ui/text_look.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <future>
#include <utility>
#include <vector>

namespace korvane::ui {

// A text measured, broken into lines and drawn ahead of its view, on a worker thread. Qt keeps
// font engines, FreeType faces and glyph caches per thread, so the GUI thread's first texts
// pay for all of them inside the first frame; a view given a prepared text makes none of them
// (TextView::setPrepared).
//
// Each line is drawn from a whole-pixel origin onto the solid colour the text will stand on,
// as TextView draws in place, so the pixels are the same; what is kept of a line is its ink.
// `measure()` and then `draw()` run once each, on any one thread; the readers wait for them.
class PreparedText {
  public:
    struct Line {
        QString text;  // as drawn: a wrapped line without the spaces at either end
        double advance = 0;
    };
    // What a view needs to lay the text out and paint it at any width from `naturalWidth` up.
    struct Measures {
        double height = 0;  // the font's line height and ascent
        double ascent = 0;
        int naturalWidth = 0;
        std::vector<std::pair<int, int>> breaks;  // (start, length), as TextView breaks it
        std::vector<Line> lines;
    };
    struct Ink {
        QImage image;   // the line's ink on the background, in device pixels; null: none
        QPoint offset;  // the image's top left from the line's origin, in device pixels
    };

    PreparedText(QString text, TextLook look, bool singleLine, QColor background,
                 qreal devicePixelRatio);
    PreparedText(const PreparedText&) = delete;
    // The solid colour `fill` makes drawn over `under`, to the bit as a painter draws it.
    [[nodiscard]] static QColor over(const QColor& under, const QColor& fill);
    PreparedText& operator=(const PreparedText&) = delete;

    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] const TextLook& look() const { return _look; }
    [[nodiscard]] bool singleLine() const { return _single; }
    [[nodiscard]] const QColor& background() const { return _background; }
    [[nodiscard]] qreal devicePixelRatio() const { return _dpr; }
    // Whether this is the text a view with this text and look shows (its measures are).
    [[nodiscard]] bool isFor(const QString& text, const TextLook& look, bool singleLine) const;

    // On the preparing thread.
    void measure();
    void draw();
    // Wait for the measures and for the lines' ink; null when they could not be made (then
    // the view measures and draws in place).
    [[nodiscard]] const Measures* measures() const;
    [[nodiscard]] const std::vector<Ink>* ink() const;

  private:
    const QString _text;
    const TextLook _look;
    const bool _single;
    const QColor _background;
    const qreal _dpr;
    Measures _measures;
    std::vector<Ink> _ink;
    std::promise<bool> _measured;
    std::promise<bool> _drawn;
    std::shared_future<bool> _measuredFuture;
    std::shared_future<bool> _drawnFuture;
};

}  // namespace korvane::ui

#pragma once

// Reading what a screen shows from its pixels: text contrast as the accessibility guidelines
// measure it, and the colours of a region.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace korvane::test {

// The relative luminance of a colour (sRGB).
inline double luminance(QColor c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

// The contrast ratio of two colours, 1 to 21.
inline double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of a region: the background of a row of text.
inline QRgb dominantColor(const QImage& image, QRect region) {
    QHash<QRgb, int> counts;
    region &= image.rect();
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    return background;
}

// The contrast of a row's text with its background, read from the pixels: the row's most
// frequent colour is its background, the colour furthest from it in luminance its text.
inline double rowContrast(const QImage& image, QRect row) {
    const QRgb background = dominantColor(image, row);
    row &= image.rect();
    double best = 1.0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            best = std::max(best, contrast(QColor(background), QColor(image.pixel(x, y))));
    return best;
}

}  // namespace korvane::test

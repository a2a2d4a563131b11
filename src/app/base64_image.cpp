/*
 * Holds one decoded pixmap and draws it centred in the widget. setImage() decodes the text or
 * loads the fallback and asks for a repaint. paintEvent() scales what is held, so it never
 * decodes.
 */
#include "app/base64_image.h"

#include "app/assets.h"

#include <QPainter>

namespace korvane {

Base64Image::Base64Image(QWidget* parent) : QWidget(parent) {}

QString Base64Image::fallbackPath(bool thumbnailFallback) {
    return assetPath(thumbnailFallback ? QStringLiteral("images/thumbnail_default.png")
                                       : QStringLiteral("images/logo_default.png"));
}

void Base64Image::setImage(const QString& base64, Fit fit, bool thumbnailFallback) {
    _fit = fit;
    if (!base64.isEmpty()) {
        // The new fit is already stored, so the same text with another fit needs a repaint but no
        // decode.
        if (base64 == _lastText && !_fallback) {
            update();
            return;
        }
        // Decoding is strict: one character outside the base64 alphabet, such as a line break,
        // gives the fallback.
        const auto decoded = QByteArray::fromBase64Encoding(
            base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QPixmap next;
        if (decoded && next.loadFromData(*decoded)) {
            _pixmap = next;
            _fallback = false;
            _lastText = base64;
            update();
            return;
        }
    }
    _lastText.clear();
    _fallback = true;
    _fit = Fit::contain;  // the fallback keeps its aspect ratio inside the box
    _pixmap = QPixmap(fallbackPath(thumbnailFallback));
    update();
}

QString Base64Image::identity() const {
    return _fit == Fit::none ? QStringLiteral("for_fit_none") : QStringLiteral("for_fit_other");
}

void Base64Image::paintEvent(QPaintEvent*) {
    if (_pixmap.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    QSize size = _pixmap.size();
    // A 1920x1080 image in a 400x400 box becomes 400x225 for contain and about 711x400 for cover;
    // the clip below cuts what hangs over, for none too.
    switch (_fit) {
        case Fit::none:
            break;
        case Fit::contain:
            size.scale(box.size(), Qt::KeepAspectRatio);
            break;
        case Fit::cover:
            size.scale(box.size(), Qt::KeepAspectRatioByExpanding);
            break;
        case Fit::fill:
            size = box.size();
            break;
    }
    QRect target(QPoint(0, 0), size);
    target.moveCenter(box.center());
    p.setClipRect(box);
    p.drawPixmap(target, _pixmap);
}

}  // namespace korvane

/*
 * Turns a recording's base64 text into a picture when its parameters arrive, and draws it later.
 * setParams settles which kind of picture applies and decodes new text on the spot; paint only
 * follows that kind. The decoded image is scaled at the first paint and the result kept until the
 * picture or the box size changes, while the bundled pictures share one cache across all
 * thumbnails.
 */
#include "library/content_card_thumbnail.h"

#include "app/assets.h"
#include "library/contents_progess.h"
#include "ui/icons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace korvane::library {

namespace {

// Raised before each attempt, so texts that fail to decode count too.
int gDecodes = 0;

// A picture fitted into a box, kept per file and size.
const QPixmap& fittedAsset(const QString& relative, QSize box, bool svg) {
    static QHash<QString, QPixmap> cache;
    // For example "images/thumbnail_default.png@160x90". The svg flag is not in the key, so a path
    // must always come with the same flag.
    const QString key =
        relative + u'@' + QString::number(box.width()) + u'x' + QString::number(box.height());
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QPixmap pm;
    if (svg) {
        pm = ui::svgPixmap(assetPath(relative), box);
    } else {
        QPixmap raw(assetPath(relative));
        if (!raw.isNull()) pm = raw.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A null pixmap is cached as well, so a picture that failed to load is not read again. The
    // reference holds only until the next insert; use it at once.
    return *cache.insert(key, pm);
}

void drawCentred(QPainter& p, const QRectF& box, const QPixmap& pm) {
    if (pm.isNull()) return;
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF(box.left() + (box.width() - s.width()) / 2,
                         box.top() + (box.height() - s.height()) / 2),
                 pm);
}

void drawGradient(QPainter& p, const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(0xFF9E9E9E));
    g.setColorAt(1, QColor::fromRgba(0xFF424242));
    p.fillRect(box, g);
}

}  // namespace

int ContentCardThumbnail::decodeCount() { return gDecodes; }

void ContentCardThumbnail::setParams(const QString& text, bool playable) {
    // _set lets the first call through: empty text and not playable equal the initial members, and
    // without it the kind would stay none.
    if (_set && text == _params && playable == _playable) return;
    _set = true;
    _params = text;
    _playable = playable;
    // Tested before the text, so an unplayable recording never costs a decode. The image decoded
    // earlier stays, and is reused if the recording becomes playable with the same text.
    if (!playable) {
        _kind = Kind::noRecording;
        return;
    }
    if (text.isEmpty()) {
        _kind = Kind::defaultImage;
        return;
    }
    if (text == _decodedText && !_image.isNull()) {
        _kind = Kind::decoded;
        return;
    }
    // Until the new text decodes the old picture stays: decoding happens here, before the
    // next paint.
    ++gDecodes;
    // Characters outside Latin-1 become '?', which is not base64, so they end as a decoding error
    // instead of being skipped.
    const auto bytes =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    if (bytes && !bytes.decoded.isEmpty()) image.loadFromData(bytes.decoded);
    _decodedText = text;
    // The box size may be unchanged, so only dropping the pixmap makes paint scale the new image.
    _scaled = QPixmap();
    if (image.isNull()) {
        _image = QImage();
        _kind = Kind::undecodable;
        return;
    }
    _image = std::move(image);
    _kind = Kind::decoded;
}

void ContentCardThumbnail::paint(QPainter& p, QPointF topLeft, double width, double resumeRatio,
                                 const ThemeData& theme) const {
    const QRectF box(topLeft, QSizeF(width, imageHeight(width)));
    // A width of 120 gives a height of 67.5, rounded to a 120 x 68 pixel box.
    const QSize boxSize(int(std::lround(box.width())), int(std::lround(box.height())));
    switch (_kind) {
        case Kind::decoded: {
            if (_scaledFor != boxSize || _scaled.isNull()) {
                _scaled = QPixmap::fromImage(
                    _image.scaled(boxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                _scaledFor = boxSize;
            }
            drawCentred(p, box, _scaled);
            break;
        }
        case Kind::defaultImage:
            drawCentred(
                p, box,
                fittedAsset(QStringLiteral("images/thumbnail_default.png"), boxSize, false));
            break;
        case Kind::noRecording:
            drawCentred(
                p, box,
                fittedAsset(QStringLiteral("images/no_recording_thumbnail.svg"), boxSize, true));
            break;
        case Kind::undecodable:
        case Kind::none:
            drawGradient(p, box);
            break;
    }
    // At y 10 and width 160 the picture ends at 100 and the bar fills 100 to 103, which matches
    // height().
    if (_playable)
        ContentsProgressBar::paint(p, QRectF(box.left(), box.bottom(), width, 3), resumeRatio,
                                   std::nullopt, theme);
}

}  // namespace korvane::library

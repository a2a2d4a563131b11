#include "ui/qr_code_view.h"

#include <QPainter>

#include <algorithm>

#include <qrencode.h>

namespace korvane::ui {

namespace {

QRecLevel level(QrErrorCorrection c) {
    switch (c) {
        case QrErrorCorrection::low:
            return QR_ECLEVEL_L;
        case QrErrorCorrection::medium:
            return QR_ECLEVEL_M;
        case QrErrorCorrection::quartile:
            return QR_ECLEVEL_Q;
        case QrErrorCorrection::high:
            return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

}  // namespace

QImage qrCodeImage(const QString& text, QrCodeOptions options) {
    const QByteArray utf8 = text.toUtf8();
    const int version = std::clamp(options.version, 0, 40);
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), version, level(options.correction));
    if (code == nullptr) return {};
    const int n = code->width;
    QImage img(n, n, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1) img.setPixel(x, y, qRgb(0, 0, 0));
    QRcode_free(code);
    return img;
}

QrCodeView::QrCodeView(const QString& text, int side, QrCodeOptions options, QWidget* parent)
    : QWidget(parent), _text(text), _image(qrCodeImage(text, options)) {
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (_image.isNull()) return;
    // A quiet zone of two modules around the code.
    const int modules = _image.width() + 4;
    const double unit = static_cast<double>(std::min(width(), height())) / modules;
    const double side = unit * _image.width();
    const QRectF target((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, _image);
}

}  // namespace korvane::ui

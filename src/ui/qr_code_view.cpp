#include "ui/qr_code_view.h"

#include <QPainter>

#include <algorithm>

#include <qrencode.h>

namespace korvane::ui {

QImage qrCodeImage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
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

QrCodeView::QrCodeView(const QString& text, int side, QWidget* parent, int quietModules)
    : QWidget(parent), _text(text), _image(qrCodeImage(text)), _quiet(std::max(0, quietModules)) {
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (_image.isNull()) return;
    const int modules = _image.width() + 2 * _quiet;
    const double unit = static_cast<double>(std::min(width(), height())) / modules;
    const double side = unit * _image.width();
    const QRectF target((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, _image);
}

}  // namespace korvane::ui

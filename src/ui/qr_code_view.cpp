/*
 * Encodes a text as a QR code image with one pixel per module and paints it enlarged in a fixed
 * square widget. The encoder is reached through function pointers that are looked up at run time
 * and shared by all callers. The widget encodes once, in its constructor, and each paint only
 * scales the stored image.
 */
#include "ui/qr_code_view.h"

#include "core/logger.h"

#include <QPainter>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

#include <qrencode.h>

namespace korvane::ui {

namespace {

// The encoder library is opened the first time a code is drawn instead of being linked: no
// first screen shows a code, and each library linked is loaded and bound at every start.
// Without it a code cannot be made, which the view already shows as an empty white square.
constexpr const char* kEncoderLibrary = "libqrencode.so.4";

// Both pointers are set or both are null, so testing one of them is enough.
struct Encoder {
    decltype(&::QRcode_encodeString8bit) encode = nullptr;
    decltype(&::QRcode_free) free = nullptr;
};

const Encoder& encoder() {
    static Encoder loaded;
    static std::once_flag once;
    // Loading is tried once per process, and a failure is final as well. The handle is not closed
    // after success, because the pointers lead into the library.
    std::call_once(once, [] {
        void* handle = ::dlopen(kEncoderLibrary, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loaded.encode = reinterpret_cast<decltype(&::QRcode_encodeString8bit)>(
                ::dlsym(handle, "QRcode_encodeString8bit"));
            loaded.free =
                reinterpret_cast<decltype(&::QRcode_free)>(::dlsym(handle, "QRcode_free"));
        }
        if (!loaded.encode || !loaded.free) {
            loaded = {};
            Logger::e(
                QStringLiteral("cannot load %1, so QR codes are not shown: %2")
                    .arg(QString::fromLatin1(kEncoderLibrary),
                         QString::fromLocal8Bit(handle ? "a function is missing" : ::dlerror())),
                QStringLiteral("QrCodeView"));
        }
    });
    return loaded;
}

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
    // Reached only by a value outside the enumeration.
    return QR_ECLEVEL_M;
}

}  // namespace

QImage qrCodeImage(const QString& text, QrCodeOptions options) {
    const QByteArray utf8 = text.toUtf8();
    const int version = std::clamp(options.version, 0, 40);
    const Encoder& qr = encoder();
    if (!qr.encode) return {};
    // The encoder reads up to the first zero byte, so a text with an embedded null character is
    // cut there.
    QRcode* code = qr.encode(utf8.constData(), version, level(options.correction));
    if (code == nullptr) return {};
    const int n = code->width;
    QImage img(n, n, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The encoder gives one byte per module, row by row; the lowest bit says dark, and the other
    // bits are masked off.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1) img.setPixel(x, y, qRgb(0, 0, 0));
    // The result belongs to the library and goes back through its own function, once the pixels
    // are copied.
    qr.free(code);
    return img;
}

QrCodeView::QrCodeView(const QString& text, int side, QrCodeOptions options, QWidget* parent)
    : QWidget(parent),
      _text(text),
      _image(qrCodeImage(text, options)),
      _quiet(std::max(0, options.quietModules)) {
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (_image.isNull()) return;
    // The margin counts in modules on both sides: 21 modules with a margin of 4 make 29. In a 200
    // pixel widget a module is then about 6.9 pixels, the code about 144.8, and it starts about
    // 27.6 from each edge.
    const int modules = _image.width() + 2 * _quiet;
    const double unit = static_cast<double>(std::min(width(), height())) / modules;
    const double side = unit * _image.width();
    const QRectF target((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Smoothing would blur the module edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, _image);
}

}  // namespace korvane::ui

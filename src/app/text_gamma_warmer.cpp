#include "app/text_gamma_warmer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <pthread.h>

// Qt's own pass that turns a gamma-blended image back to linear light; it builds the text gamma
// table on first use. Exported by QtGui without a public header.
Q_GUI_EXPORT void qGamma_correct_back_to_linear_cs(QImage* image);

namespace korvane {

TextGammaWarmer::TextGammaWarmer() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    _thread = std::thread([] {
        pthread_setname_np(pthread_self(), "text gamma");
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(0);
        qGamma_correct_back_to_linear_cs(&pixel);
    });
}

TextGammaWarmer::~TextGammaWarmer() { finish(); }

void TextGammaWarmer::finish() {
    if (_thread.joinable()) _thread.join();
}

}  // namespace korvane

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
    std::promise<void> made;
    _made = made.get_future().share();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        made.set_value();
        return;
    }
    _thread = std::thread([made = std::move(made)]() mutable {
        pthread_setname_np(pthread_self(), "text gamma");
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(0);
        qGamma_correct_back_to_linear_cs(&pixel);
        made.set_value();
    });
}

TextGammaWarmer::~TextGammaWarmer() {
    if (_thread.joinable()) _thread.join();
}

void TextGammaWarmer::finish() const { _made.wait(); }

}  // namespace korvane

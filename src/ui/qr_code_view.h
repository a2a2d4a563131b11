#pragma once

#include <QImage>
#include <QWidget>

namespace korvane::ui {

enum class QrErrorCorrection { low, medium, quartile, high };

// How a text is encoded: the smallest version (1 to 40) to use, 0 for the encoder's choice (a
// text too long for it takes a larger one), and the error correction level.
struct QrCodeOptions {
    int version = 0;
    QrErrorCorrection correction = QrErrorCorrection::medium;
};

// The QR code of a text, one pixel per module, black on white; a null image when the text
// cannot be encoded.
[[nodiscard]] QImage qrCodeImage(const QString& text, QrCodeOptions options = {});

// A QR code drawn on white, as large as the widget (200 x 200 by default).
class QrCodeView final : public QWidget {
    Q_OBJECT
  public:
    explicit QrCodeView(const QString& text, int side = 200, QWidget* parent = nullptr)
        : QrCodeView(text, side, {}, parent) {}
    QrCodeView(const QString& text, int side, QrCodeOptions options, QWidget* parent = nullptr);
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] bool isValidCode() const { return !_image.isNull(); }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _text;
    QImage _image;
};

}  // namespace korvane::ui

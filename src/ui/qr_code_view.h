#pragma once

#include <QImage>
#include <QWidget>

namespace korvane::ui {

// The QR code of a text (version chosen by the encoder, error correction M), one pixel per
// module, black on white; a null image when the text cannot be encoded.
[[nodiscard]] QImage qrCodeImage(const QString& text);

// A QR code drawn on white, as large as the widget (200 x 200 by default), inside a quiet
// zone of `quietModules` modules (none where the code sits on a white block of its own).
class QrCodeView final : public QWidget {
    Q_OBJECT
  public:
    explicit QrCodeView(const QString& text, int side = 200, QWidget* parent = nullptr,
                        int quietModules = 2);
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] bool isValidCode() const { return !_image.isNull(); }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _text;
    QImage _image;
    int _quiet;
};

}  // namespace korvane::ui

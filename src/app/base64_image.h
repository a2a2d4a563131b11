#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace korvane {

// Shows an image given as base64 text, or a fallback picture when the text is empty or
// does not decode to an image.
class Base64Image final : public QWidget {
    Q_OBJECT
  public:
    enum class Fit { none, contain, cover, fill };

    explicit Base64Image(QWidget* parent = nullptr);
    // `thumbnailFallback` picks the thumbnail picture, else the channel-logo picture.
    void setImage(const QString& base64, Fit fit, bool thumbnailFallback);

    [[nodiscard]] bool showsFallback() const { return _fallback; }
    [[nodiscard]] QString identity() const;
    [[nodiscard]] const QPixmap& pixmap() const { return _pixmap; }
    [[nodiscard]] static QString fallbackPath(bool thumbnailFallback);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap _pixmap;
    Fit _fit = Fit::contain;
    bool _fallback = true;
    QString _lastText;
};

}  // namespace korvane

#pragma once

// A recording's thumbnail as its card paints it: the tuner's picture (base64 text) decoded
// once per text, the default picture while there is none, the no-recording picture for a
// recording that cannot be played, and a grey gradient for text that does not decode. Under
// it, for a playable recording, the resume bar.

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QString>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library {

class ContentCardThumbnail final {
  public:
    enum class Kind { none, decoded, defaultImage, noRecording, undecodable };

    // The height of the picture for a width (16:9), and of the whole thumbnail with the
    // 3-pixel resume bar a playable recording has.
    [[nodiscard]] static double imageHeight(double width) { return width * 9.0 / 16.0; }
    [[nodiscard]] static double height(double width, bool playable) {
        return imageHeight(width) + (playable ? 3.0 : 0.0);
    }

    // New parameters: the picture is chosen again only when the text or the playable flag
    // differs from the last ones, and the text decoded only when it differs from the text
    // last decoded.
    void setParams(const QString& thumbnailText, bool playable);
    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] bool playable() const { return _playable; }

    // The picture at `topLeft`, `width` wide, and (playable) the bar under it.
    void paint(QPainter& p, QPointF topLeft, double width, double resumeRatio,
               const ThemeData& theme) const;

    // Base64 pictures decoded in this process (tests read it).
    [[nodiscard]] static int decodeCount();

  private:
    bool _set = false;
    bool _playable = false;
    QString _params;       // the text of the last parameters
    QString _decodedText;  // the text `_image` came from
    QImage _image;
    Kind _kind = Kind::none;
    mutable QPixmap _scaled;
    mutable QSize _scaledFor;
};

}  // namespace korvane::library

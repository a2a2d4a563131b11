#pragma once

// Records the texts a widget draws, with the font and place of each, by rendering it onto a
// device whose engine keeps the text items: the sizes a person sees, read without pixels.

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvane::test {

struct DrawnText {
    QString text;
    QFont font;
    QPointF baseline;  // in the rendered widget's coordinates
};

class PaintRecorder final : public QPaintDevice {
  public:
    explicit PaintRecorder(QSize size) : _size(size), _engine(std::make_unique<Engine>(this)) {}

    // Renders `w` with its children and returns what was drawn.
    static QList<DrawnText> texts(QWidget* w) {
        PaintRecorder recorder(w->size());
        w->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
        return recorder._texts;
    }
    // The first drawn text equal to `text`, none when it was not drawn. A text whose letters
    // come from more than one font (Latin and full-width, say) is drawn as a run of items: the
    // run counts when its items follow each other in one size, and gives its first item's
    // font and place.
    static std::optional<DrawnText> find(const QList<DrawnText>& texts, const QString& text) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString joined;
            for (qsizetype j = i; j < texts.size(); ++j) {
                if (texts[j].font.pixelSize() != texts[i].font.pixelSize()) break;
                joined += texts[j].text;
                if (!text.startsWith(joined)) break;
                if (joined == text) return DrawnText{text, texts[i].font, texts[i].baseline};
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] QPaintEngine* paintEngine() const override { return _engine.get(); }

  protected:
    [[nodiscard]] int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return _size.width();
            case PdmHeight:
                return _size.height();
            case PdmWidthMM:
                return _size.width() * 254 / 960;
            case PdmHeightMM:
                return _size.height() * 254 / 960;
            case PdmNumColors:
                return 1 << 24;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    class Engine final : public QPaintEngine {
      public:
        explicit Engine(PaintRecorder* owner) : QPaintEngine(AllFeatures), _owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            const QPointF at = painter() ? painter()->deviceTransform().map(p) : p;
            _owner->_texts.push_back({item.text(), item.font(), at});
        }
        [[nodiscard]] Type type() const override { return User; }

      private:
        PaintRecorder* _owner;
    };

    QSize _size;
    std::unique_ptr<Engine> _engine;
    QList<DrawnText> _texts;
};

}  // namespace korvane::test

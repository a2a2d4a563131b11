#pragma once

// A fixed-size picture of one of our SVG assets.

#include "app/assets.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace korvane::reservations {

class SvgIcon final : public QWidget {
  public:
    // `relative`: the path under the assets folder ("icons/icon_check.svg").
    SvgIcon(const QString& relative, QWidget* parent = nullptr)
        : QWidget(parent), _renderer(assetPath(relative)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _renderer.render(&p, QRectF(rect()));
    }

  private:
    QSvgRenderer _renderer;
};

}  // namespace korvane::reservations

/*
 * Draws SVG assets through one parsed renderer per path, held in a map that lives as long as the
 * process and has no lock, so calls belong on the GUI thread.
 */
#include "shell/svg_icon_cache.h"

#include "app/assets.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace korvane {

namespace {
QSvgRenderer* rendererFor(const QString& path) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        QString relative = path;
        if (relative.startsWith(QLatin1String("assets/"))) relative = relative.mid(7);
        auto renderer = std::make_shared<QSvgRenderer>(assetPath(relative));
        // A failed load is stored as null, so a broken file is tried once and later calls return
        // without reading it again.
        it = cache.insert(path, renderer->isValid() ? renderer : nullptr);
    }
    return it.value().get();
}
}  // namespace

bool paintAssetSvg(QPainter& painter, const QString& assetPath, const QRectF& target) {
    if (assetPath.isEmpty()) return false;
    QSvgRenderer* r = rendererFor(assetPath);
    if (r == nullptr) return false;
    r->render(&painter, target);
    return true;
}

bool assetSvgValid(const QString& assetPath) {
    return !assetPath.isEmpty() && rendererFor(assetPath) != nullptr;
}

}  // namespace korvane

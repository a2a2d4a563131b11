#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace korvane {

// Draws an app asset given by its path ("assets/icons/…svg"); the parsed pictures are kept
// for the process. A missing or unreadable file draws nothing and returns false.
bool paintAssetSvg(QPainter& painter, const QString& assetPath, const QRectF& target);
// Whether the asset exists and parses.
[[nodiscard]] bool assetSvgValid(const QString& assetPath);

}  // namespace korvane

#pragma once

#include "ui/text_view.h"

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace korvane::ui {
class SettingPageBase;
}

namespace korvane::setup {

// The body of the hand-off pages: a centred column of texts, pictures, gaps and widgets in
// design units that follow the page's ratio (sizeRatio on the TV edition, 1 on the desktop).
class HandoffPageColumn final : public QWidget {
    Q_OBJECT
  public:
    static inline const QColor kText{0xEC, 0xED, 0xEE};
    static inline const QColor kGrey{0x8E, 0x90, 0x99};

    // Follows `page`'s ratio from now on.
    explicit HandoffPageColumn(ui::SettingPageBase* page, QWidget* parent = nullptr);

    ui::TextView* addText(const QString& text, double px, int weight = 400, QColor color = kText,
                          Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop);
    // An image of assets/ (SVG or PNG) fitted into `size` design units, centred.
    QWidget* addImage(const QString& relativePath, QSizeF size);
    void addGap(double units);
    void addStretch();
    void addWidget(QWidget* widget, Qt::Alignment align = Qt::AlignHCenter);
    // Runs `apply` now and on every change of the ratio.
    void onRatio(std::function<void(double ratio)> apply);

    [[nodiscard]] QVBoxLayout* column() const { return _column; }
    [[nodiscard]] double ratio() const { return _ratio; }

  private:
    void _apply(double ratio);

    QVBoxLayout* _column = nullptr;
    double _ratio = 1;
    std::vector<std::function<void(double)>> _scaled;
};

}  // namespace korvane::setup

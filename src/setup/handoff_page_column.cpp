/*
 * Stacks texts, pictures, gaps and widgets in one vertical layout and keeps the scaled ones in
 * step with the page's ratio. Such items are given in design units and register a closure through
 * onRatio. When the page reports a new ratio, _apply stores it and runs the closures in the order
 * they were added. Stretches and widgets added through addWidget register none.
 */
#include "setup/handoff_page_column.h"

#include "setup/setup_page.h"
#include "ui/setting_page_base.h"
#include "ui/ui_env.h"

#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace korvane::setup {

namespace {
// Rounds to the nearest pixel, halves away from zero: 25 units at a ratio of 0.5 give 12.5 and so
// 13.
int px(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

HandoffPageColumn::HandoffPageColumn(ui::SettingPageBase* page, QWidget* parent) : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 0, 16, 0);
    _column->setSpacing(0);
    _ratio = page->ratio();
    connect(page, &ui::SettingPageBase::ratioChanged, this, [this](double r) { _apply(r); });
}

ui::TextView* HandoffPageColumn::addText(const QString& text, double px, int weight, QColor color,
                                         Qt::Alignment align) {
    ui::TextView* view = setupText(this, text, px * _ratio, weight, color, align);
    _column->addWidget(view);
    onRatio([view, px, weight](double r) {
        ui::TextLook look = view->look();
        // Starts from the design size on each pass, not from the current font, so repeated ratio
        // changes do not multiply up.
        look.font = ui::styleFont(ui::themeOf(view).textTheme.bodyMedium, px * r, weight);
        view->setLook(look);
    });
    return view;
}

QWidget* HandoffPageColumn::addImage(const QString& relativePath, QSizeF size) {
    QWidget* image = assetImage(relativePath, (size * _ratio).toSize(), this);
    _column->addWidget(image, 0, Qt::AlignHCenter);
    onRatio([image, size](double r) { image->setFixedSize((size * r).toSize()); });
    return image;
}

void HandoffPageColumn::addGap(double units) {
    auto* gap = new QSpacerItem(0, px(units * _ratio), QSizePolicy::Minimum, QSizePolicy::Fixed);
    _column->addItem(gap);
    onRatio([this, gap, units](double r) {
        gap->changeSize(0, px(units * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout keeps the sizes it has worked out, so a changed spacer shows only after they
        // are dropped.
        _column->invalidate();
    });
}

void HandoffPageColumn::addStretch() { _column->addStretch(1); }

void HandoffPageColumn::addWidget(QWidget* widget, Qt::Alignment align) {
    widget->setParent(this);
    _column->addWidget(widget, 0, align);
}

void HandoffPageColumn::onRatio(std::function<void(double)> apply) {
    apply(_ratio);
    _scaled.push_back(std::move(apply));
}

void HandoffPageColumn::_apply(double ratio) {
    // Stored before the closures run, so items added later also start at this ratio.
    _ratio = ratio;
    for (const auto& f : _scaled) f(ratio);
    _column->invalidate();
}

}  // namespace korvane::setup

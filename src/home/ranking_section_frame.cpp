/*
 * Builds the widgets a ranking section is made of and sizes them to the section's scale.
 * addRankingRows puts both the chips and the cards into areas from rankingScrollRow, adds them to
 * the caller's column and hands back pointers for the caller to keep. It leaves the card row's
 * height open, so fitRankingRows has to follow it, and again when the scale may have changed. The
 * scale last used lives with the caller, behind builtRatio.
 */
#include "home/ranking_section_frame.h"

#include "app/themes.h"
#include "home/ranking_info_card.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvane::home {

QWidget* rankingTitleRow(const QString& asset, const QString& caption, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("rankingTitle"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(16, 0, 0, 0);
    l->setSpacing(16);
    auto* icon = new QLabel(row);
    icon->setObjectName(asset);
    const QSize size(150, 22);
    icon->setPixmap(ui::tintedSvg(ui::assetFile(asset), size,
                                  ui::themeOf(parent).colorScheme.primary,
                                  parent ? parent->devicePixelRatioF() : 1.0));
    icon->setFixedSize(size);
    l->addWidget(icon);
    auto* text = new QLabel(caption, row);
    text->setObjectName(QStringLiteral("rankingCaption"));
    QFont f = text->font();
    f.setPixelSize(10);
    f.setWeight(QFont::Medium);
    text->setFont(f);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, QColor(0xC8, 0xC8, 0xCC));
    text->setPalette(pal);
    l->addWidget(text);
    l->addStretch();
    return row;
}

// Off TV the height is fixed. On TV it is the larger of a share of the screen's width and what the
// scaled card needs. At a width of 1920 and a ratio of 1 that is 353 against 290 + 4 = 294, so
// 353; at a width of 1280 and the same ratio the share is 235, and 294 wins.
int rankingRowHeight(const QWidget* context) {
    if (!ui::isTv()) return ui::isDesktop() ? 192 : 172;
    const double r = ui::sizeRatio(context);
    // The card (276 x r) scaled by 1.05 while focused.
    return std::max(qRound(ui::screenSizeOf(context).width() / 1920.0 * 352.8),
                    qRound(276 * r * 1.05) + 4);
}

QScrollArea* rankingScrollRow(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent through the palette, not a style sheet (see the live rows).
    area->setAutoFillBackground(false);
    // The viewport is a widget of its own between the area and the content, so it needs the same
    // setting or it could cover what lies behind.
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // The area turns its widget's ground on; the feed paints the ground itself.
    content->setAutoFillBackground(false);
    return area;
}

RankingRows addRankingRows(QWidget* section, QBoxLayout* column, std::function<void(int)> onChip,
                           int chipTop, int chipBottom) {
    RankingRows out;
    const bool tv = ui::isTv();
    out.chips = new GenreChipRow(std::move(onChip));
    out.chips->setFixedHeight(29);
    auto* chipArea = rankingScrollRow(out.chips, section);
    chipArea->setFixedHeight(29);
    auto* chipBox = new QWidget(section);
    auto* cb = new QVBoxLayout(chipBox);
    cb->setContentsMargins(0, chipTop, 0, chipBottom);
    cb->addWidget(new ui::HorizontalScrollButtons(chipArea, std::nullopt));
    column->addWidget(chipBox);

    auto* cards = new QWidget;
    auto* cl = new QHBoxLayout(cards);
    cl->setContentsMargins(tv ? 2 : 0, 0, tv ? 2 : 0, 0);
    cl->setSpacing(0);
    // syncRankingCards inserts each card at its list position, so this stretch stays last and
    // keeps a short list together at the start of the row.
    cl->addStretch();
    out.row = rankingScrollRow(cards, section);
    const double r = tv ? ui::sizeRatio(section) : 1.0;
    out.rowBox = new ui::HorizontalScrollButtons(out.row, tv ? 530.0 * r : 341.0);
    column->addWidget(out.rowBox);
    out.empty = new QLabel(QStringLiteral("..."), section);
    out.empty->setObjectName(QStringLiteral("rankingEmpty"));
    out.empty->setContentsMargins(16, 0, 0, 0);
    QPalette pal = out.empty->palette();
    pal.setColor(QPalette::WindowText, QColor(0xA2, 0xA4, 0xAA));
    out.empty->setPalette(pal);
    column->addWidget(out.empty);
    return out;
}

bool fitRankingRows(const RankingRows& rows, QWidget* section, double* builtRatio) {
    const double r = ui::isTv() ? ui::sizeRatio(section) : 1.0;
    // Off TV the ratio stays 1.0, so the rows are laid out once only; builtRatio has to start at
    // some other value for that first pass to happen.
    if (r == *builtRatio) return false;
    *builtRatio = r;
    rows.row->setFixedHeight(rankingRowHeight(section));
    rows.rowBox->setFixedHeight(rows.row->height());
    return true;
}

}  // namespace korvane::home

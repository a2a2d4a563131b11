/*
 * Builds the shared widgets and text looks of the storage pages and rescales their texts on the TV
 * edition. Builders give texts their design size in pixels; applyStorageTextScale remembers that
 * size on each text view and sets the font to it times the ratio. followStorageTextScale ties this
 * to a page's ratio.
 */
#include "settings/storage_page_parts.h"

#include "app/themes.h"
#include "ui/setting_page_base.h"
#include "ui/ui_env.h"

#include <QPointer>

#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvane::settings {

ui::TextLook storageTextLook(double px, QFont::Weight weight, const QColor& color) {
    ui::TextLook l;
    l.font = ui::styleFont(ui::themeOf(nullptr).textTheme.bodyMedium, px, weight);
    l.color = color;
    return l;
}

QScrollArea* storageScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of content and deletes it with itself. The returned area has
    // no parent yet, so the caller must place it.
    scroll->setWidget(content);
    return scroll;
}

QWidget* settingSectionLabel(const QString& text) {
    const bool tv = ui::isTv();
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(tv ? 24 : 16, tv ? 24 : 20, 16, tv ? 10 : 6);
    v->addWidget(
        new ui::TextView(text, storageTextLook(tv ? 26 : 13, QFont::Normal, kStorageNoteColor)));
    return box;
}

QWidget* noStorageInvitation() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("noStorageInvitation"));
    auto* v = new QVBoxLayout(box);
    const bool tv = ui::isTv();
    v->setContentsMargins(tv ? 32 : 16, 24, tv ? 32 : 16, 24);
    v->setSpacing(16);
    v->addWidget(new ui::TextView(QStringLiteral("ストレージを接続して、録画をはじめよう"),
                                  storageTextLook(tv ? 40 : 18, QFont::Bold, kStorageTextColor)));
    v->addWidget(new ui::TextView(
        QStringLiteral("外付けのハードディスクやSSDをつなげば、すぐに番組を録画できます。テレビチ"
                       "ューナーにUSBで接続してください。\n\nさらに、クラウドストレージをご契約い"
                       "ただくと、ケーブルでつなぐ必要もなく、容量も必要なときだけ契約できます。"),
        storageTextLook(tv ? 28 : 14, QFont::Normal, kStorageNoteColor)));
    v->addStretch();
    return box;
}

void applyStorageTextScale(QWidget* root, double ratio) {
    if (root == nullptr || !ui::isTv()) return;
    for (ui::TextView* t : root->findChildren<ui::TextView*>()) {
        // The design size is stored at the first scaling, while the font still has it, and later
        // sizes are worked out from it. A 28 px text goes to 14 at ratio 0.5 and back to 28 at
        // 1.0; scaling the current size instead would compound the ratios and the rounding.
        QVariant design = t->property("storageDesignPx");
        if (!design.isValid()) {
            design = t->look().font.pixelSize();
            t->setProperty("storageDesignPx", design);
        }
        ui::TextLook look = t->look();
        // Qt accepts only pixel sizes above 0, so a tiny ratio stops at 1.
        look.font.setPixelSize(std::max(1, qRound(design.toInt() * ratio)));
        t->setLook(look);
    }
}

void followStorageTextScale(ui::SettingPageBase* page) {
    QPointer<ui::SettingPageBase> p(page);
    page->followRatio([p](double r) {
        // The body is asked for at each change, so a body that has been replaced since is the one
        // scaled.
        if (p) applyStorageTextScale(p->body(), r);
    });
}

// Rethrows the error to reach its type, so e must hold an exception: rethrowing a null pointer is
// undefined.
QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace korvane::settings

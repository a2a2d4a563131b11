/*
 * Turns a widget's window and the edition flags into the theme, size, colours and fonts the kit
 * draws with. Nothing is cached here, so a changed window property or size counts from the next
 * call.
 */
#include "ui/ui_env.h"

#include <QVariant>
#include <QWidget>

namespace korvane::ui {

AppEnv env() { return appEnvIsSet() ? appEnv() : AppEnv{}; }

const ThemeData& themeOf(const QWidget* widget) {
    if (widget != nullptr) {
        const QVariant index = widget->window()->property("korvaneThemeIndex");
        if (index.isValid()) return themeAt(index.toInt());
    }
    return defaultTheme();
}

QSize screenSizeOf(const QWidget* widget) {
    if (widget == nullptr) return {};
    const QWidget* w = widget->window();
    return w != nullptr ? w->size() : widget->size();
}

QColor withAlphaFactor(QColor c, double factor) {
    c.setAlphaF(static_cast<float>(c.alphaF() * factor));
    return c;
}

QFont styleFont(const TextStyle& base, double pixelSize, int weight, double letterSpacing) {
    QFont f;
    f.setFamilies(themeFontFamilies(QStringList{base.family} + base.fallback));
    // Qt takes only pixel sizes above zero: 0.4 rounds to 0 and is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace korvane::ui

#include "app/themes.h"

#include "app/global_env.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThread>

namespace korvane {

namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

bool isTvEdition() { return appEnvIsSet() && appEnv().isTv; }
bool isDesktopEdition() { return !appEnvIsSet() || appEnv().isDesktop; }

const QString kNormalFont = QStringLiteral("NormalFont");
const QString kAribFont = QStringLiteral("ARIBFont");
const QStringList kFallback = {kAribFont};

const QStringList& cjkFamilies() {
    static const QStringList list = {QStringLiteral("Noto Sans CJK JP"),
                                     QStringLiteral("Noto Sans JP"),
                                     QStringLiteral("Noto Sans CJK")};
    return list;
}

// The broadcast's extra symbols (ARIB's weather, sport and squared marks: U+26C0 to U+26FF,
// U+2B1B to U+2B59 and the like) that the CJK fonts lack: a symbol font that has them, after
// the CJK font, so that it is asked only for what the CJK font has not.
const QStringList& symbolFamilies() {
    static const QStringList list = {QStringLiteral("Symbola"),
                                     QStringLiteral("Noto Sans Symbols 2"),
                                     QStringLiteral("Noto Sans Symbols")};
    return list;
}

// The fontconfig load the theme fonts reader was given. Qt's first font look-up loads
// fontconfig itself when it is not loaded yet, a second load as long as the first: the first
// look-up waits for it instead, on whichever thread comes first.
std::shared_future<void>& fontconfigLoad() {
    static std::shared_future<void> load;
    return load;
}

QString firstInstalled(const QStringList& names) {
    if (fontconfigLoad().valid()) fontconfigLoad().wait();
    // A name the font database lists as a family is installed as it stands. Only a name it
    // does not list is asked of fontconfig as an alias: that asks for its substitution rules
    // each time, the larger part of this lookup at start-up.
    const QStringList families = QFontDatabase::families();
    for (const QString& name : names) {
        if (families.contains(name, Qt::CaseInsensitive) || QFontDatabase::hasFamily(name))
            return name;
    }
    return QString();
}

// The first substitute of "NormalFont" that is installed, as Qt's own lookup would land on;
// empty if none is. Fonts installed while the app runs are seen at the next start.
const QString& installedNormalFamily() {
    static const QString family = firstInstalled(cjkFamilies());
    return family;
}

// The family "ARIBFont" (the broadcast's symbols) stands for; empty if none is installed.
const QString& installedSymbolFamily() {
    static const QString family = firstInstalled(symbolFamilies());
    return family;
}

TextStyle baseStyle(double size, int weight, QColor color) {
    TextStyle s;
    s.family = kNormalFont;
    s.fallback = kFallback;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

ThemeData makeTheme(const QString& name, const ColorScheme& scheme) {
    ThemeData t;
    t.name = name;
    t.colorScheme = scheme;
    t.textTheme = defaultTextTheme();
    t.scaffoldBackground = scheme.surface;
    t.buttonFocusColor = MyAppTheme::cmnColorAtvButtonAFocusedFill();
    return t;
}

}  // namespace

QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(themeFontFamilies(QStringList{family} + fallback));
    f.setPixelSize(qRound(size));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

const ColorScheme& defaultColorScheme() {
    static const ColorScheme s = [] {
        ColorScheme c;
        c.dark = true;
        c.primary = argb(0xFFBBADFF);
        c.onPrimary = argb(0xFF000000);
        c.primaryContainer = argb(0xFF292929);
        c.secondary = argb(0xFFA2A4AA);
        c.onSecondary = argb(0xFF000000);
        c.error = argb(0xFFFF5662);
        c.onError = argb(0xFFECEDEE);
        c.surface = argb(0xFF000000);
        c.onSurface = argb(0xFFECEDEE);
        c.tertiary = argb(0x4D8A8A8A);
        c.onTertiary = argb(0xFFA2A4AA);
        c.tertiaryContainer = argb(0xFF86868E);
        c.onTertiaryContainer = argb(0xFF443A6A);
        c.tertiaryFixed = argb(0xFFF73731);
        c.tertiaryFixedDim = argb(0xFFFFFFFF);
        return c;
    }();
    return s;
}

const TextTheme& darkTextTheme() {
    static const TextTheme t = [] {
        const QColor body = argb(0xFFECEDEE);
        TextTheme x;
        x.headlineSmall = baseStyle(24, 400, body);
        x.titleLarge = baseStyle(22, 400, body);
        x.titleMedium = baseStyle(16, 500, body);
        x.titleSmall = baseStyle(14, 500, body);
        x.bodyLarge = baseStyle(16, 400, body);
        x.bodyMedium = baseStyle(14, 400, body);
        x.bodySmall = baseStyle(12, 400, argb(0xFFA2A4AA));
        x.labelLarge = baseStyle(14, 500, body);
        x.labelMedium = baseStyle(12, 500, body);
        x.labelSmall = baseStyle(11, 500, body);
        return x;
    }();
    return t;
}

const TextTheme& defaultTextTheme() {
    // Depends on the edition (line height in the TV edition), so it is built on first use
    // after start-up has set the flags.
    static const TextTheme t = [] {
        TextTheme x = darkTextTheme();
        x.bodyMedium = baseStyle(16, 600, argb(0xFFECEDEE));
        x.bodyMedium.locale = QStringLiteral("ja");
        if (isTvEdition()) {
            x.bodyMedium.lineHeight = 1.0;
            x.bodyMedium.letterSpacing = 0.0;
        }
        x.bodySmall = baseStyle(16, 600, argb(0xFFA2A4AA));
        x.bodySmall.locale = QStringLiteral("ja");
        x.labelMedium = baseStyle(16, 600, argb(0xFFECEDEE));
        x.labelMedium.locale = QStringLiteral("ja");
        return x;
    }();
    return t;
}

const ThemeData& defaultTheme() {
    static const ThemeData t = makeTheme(QStringLiteral("default"), defaultColorScheme());
    return t;
}

const ThemeData& yellowTheme() {
    static const ThemeData t = [] {
        ColorScheme s = defaultColorScheme();
        s.primary = argb(0xFFE3E829);
        s.onTertiaryContainer = argb(0xFF4B4E00);
        return makeTheme(QStringLiteral("yellow"), s);
    }();
    return t;
}

const ThemeData& blueTheme() {
    static const ThemeData t = [] {
        ColorScheme s = defaultColorScheme();
        s.primary = argb(0xFF7DF9FF);
        s.onTertiaryContainer = argb(0xFF1A5659);
        return makeTheme(QStringLiteral("blue"), s);
    }();
    return t;
}

const std::vector<const ThemeData*>& themes() {
    static const std::vector<const ThemeData*> list = {&defaultTheme(), &yellowTheme(),
                                                       &blueTheme()};
    return list;
}

const ThemeData& themeAt(int index) {
    const int n = static_cast<int>(themes().size());
    return *themes()[static_cast<size_t>(((index % n) + n) % n)];
}

QPalette ThemeData::palette() const {
    QPalette p;
    const ColorScheme& c = colorScheme;
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.primaryContainer.value_or(c.primary));
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.primaryContainer.value_or(c.primary));
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::PlaceholderText, c.secondary);
    p.setColor(QPalette::ToolTipBase, c.primaryContainer.value_or(c.primary));
    p.setColor(QPalette::ToolTipText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Link, c.primary);
    return p;
}

void registerThemeFonts() {
    QFont::insertSubstitutions(kNormalFont, cjkFamilies() + symbolFamilies());
    QFont::insertSubstitutions(kAribFont, cjkFamilies() + symbolFamilies());
}

QStringList themeFontFamilies(const QStringList& families) {
    if (!families.contains(kNormalFont) ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return families;
    const QString& installed = installedNormalFamily();
    if (installed.isEmpty()) return families;
    const QString& symbols = installedSymbolFamily();
    QStringList out;
    for (const QString& name : families) {
        const QString& use = name == kNormalFont ? installed : name;
        if (name != kAribFont && !out.contains(use)) out << use;
    }
    // Last, the symbol font for what the others lack: every theme text (guide, cards, detail,
    // player) draws the broadcast's extra symbols from it, whether it names "ARIBFont" or not.
    if (!symbols.isEmpty() && !out.contains(symbols))
        out << symbols;
    else if (symbols.isEmpty() && families.contains(kAribFont))
        out << kAribFont;
    return out;
}

QFont fixedTextFont(QFont font) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        installedNormalFamily().isEmpty())
        return font;
    font.setStyleStrategy(
        QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging | QFont::PreferNoShaping));
    return font;
}

ThemeFontsReader::ThemeFontsReader(std::shared_future<void> fontconfigLoaded) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    fontconfigLoad() = std::move(fontconfigLoaded);
    _thread = QThread::create([] {
        // The two look-ups are function statics: a caller on the GUI thread waits for these,
        // and they wait for the fontconfig load.
        // No font engine is made here: engines and FreeType faces are each thread's own, and
        // the font database is locked while one is made, which held the GUI thread's first
        // fonts up. The first screen's fixed texts need no fallback answers (fixedTextFont).
        (void)themeFontFamilies({kNormalFont, kAribFont});
    });
    _thread->setObjectName(QStringLiteral("theme fonts"));
    _thread->start();
}

ThemeFontsReader::~ThemeFontsReader() {
    if (_thread == nullptr) return;
    _thread->wait();
    delete _thread;
}

QColor MyAppTheme::colorBTWhite(const ThemeData& t) { return t.colorScheme.tertiaryFixedDim; }
QColor MyAppTheme::mainDarkColor(const ThemeData& t) { return t.colorScheme.onTertiaryContainer; }
QColor MyAppTheme::colorBTDarkgrey(const ThemeData& t) {
    return t.colorScheme.tertiary.value_or(t.colorScheme.secondary);
}
QColor MyAppTheme::mainBackColor(const ThemeData& t) {
    return t.colorScheme.primaryContainer.value_or(t.colorScheme.primary);
}
QColor MyAppTheme::colorTextGrey(const ThemeData& t) {
    return t.colorScheme.onTertiary.value_or(t.colorScheme.onSecondary);
}
QColor MyAppTheme::cmnColorAtvButtonAFocusedFill() {
    if (isTvEdition()) return argb(0xFFECEDEE);
    if (isDesktopEdition()) return argb(0xFF414146);
    return argb(0xFF3C3E43);
}
QColor MyAppTheme::cmnColorTextIconBlack() { return argb(0xFF000000); }
QColor MyAppTheme::cmnColorMain1(const ThemeData& t) { return t.colorScheme.primary; }

QLinearGradient MyAppTheme::cmnGradientBgFill1(double height) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, argb(0xFF000000));
    g.setColorAt(1.0, argb(0xFF221D34));
    return g;
}
QLinearGradient MyAppTheme::cmnGradientBgFillGradation(double height) {
    return cmnGradientBgFill1(height);
}
QLinearGradient MyAppTheme::cmnGradientBgFillAtv(double height) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, argb(0xFF131117));
    g.setColorAt(0.3, argb(0xFF131117));
    g.setColorAt(1.0, argb(0xFF2B2541));
    return g;
}

}  // namespace korvane

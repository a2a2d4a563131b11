#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>
#include <vector>

class QThread;

namespace korvane {

// The colour roles screens read; values are ARGB.
struct ColorScheme {
    bool dark = true;
    QColor primary;
    QColor onPrimary;
    std::optional<QColor> primaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    std::optional<QColor> tertiary;
    std::optional<QColor> onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor tertiaryFixed;
    QColor tertiaryFixedDim;
};

struct TextStyle {
    QString family;
    QStringList fallback;
    double size = 14;
    int weight = 400;
    QColor color;
    QString locale;
    std::optional<double> lineHeight;     // a multiple of the size
    std::optional<double> letterSpacing;  // logical pixels
    [[nodiscard]] QFont font() const;
};

struct TextTheme {
    TextStyle headlineSmall, titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

struct ThemeData {
    QString name;
    ColorScheme colorScheme;
    TextTheme textTheme;
    QColor scaffoldBackground;
    QColor buttonFocusColor;
    double appBarElevation = 0;
    // A Qt palette with the same roles, for widgets that draw with the style.
    [[nodiscard]] QPalette palette() const;
};

// The themes are data: built once, kept for the process.
[[nodiscard]] const ColorScheme& defaultColorScheme();
[[nodiscard]] const TextTheme& darkTextTheme();
[[nodiscard]] const TextTheme& defaultTextTheme();
[[nodiscard]] const ThemeData& defaultTheme();
[[nodiscard]] const ThemeData& yellowTheme();
[[nodiscard]] const ThemeData& blueTheme();
[[nodiscard]] const std::vector<const ThemeData*>& themes();
// The theme for a selection index, taken modulo 3 with a non-negative remainder.
[[nodiscard]] const ThemeData& themeAt(int index);

// Font families the text styles name; mapped onto the installed Noto Sans CJK, and for the
// broadcast's extra symbols that it lacks onto an installed symbol font (Symbola).
void registerThemeFonts();
// The families to ask Qt for: the theme's "NormalFont" replaced by the installed family it
// stands for, the others as they are, and last the installed symbol font in the place of
// "ARIBFont" (added when the list does not name it). An alias is looked up by its name first, and
// that lookup fails and walks fontconfig's fallback lists for every new size and weight before the
// substitutes are tried; the installed family is found at once and draws the same. Without a GUI
// application, or with none of the substitutes installed, the list is as given.
[[nodiscard]] QStringList themeFontFamilies(const QStringList& families);
// `font` for the app's own fixed Japanese strings, never for broadcast or user text: with the
// theme's CJK family installed, which has every character of them, the text is drawn from
// that face alone and without OpenType shaping (it has no marks or ligatures to apply). A
// text otherwise asks the font database for a fallback chain and builds a shape plan for each
// of its scripts (kanji, kana, Latin, full-width signs), which was most of the first screen's
// text work. Without the family the font is returned as it is.
[[nodiscard]] QFont fixedTextFont(QFont font);
// Reads the installed fonts (fontconfig's configuration and Qt's font list) and finds the
// theme's families on a worker thread while the rest of start-up runs, so the first screen's
// text finds them ready; whoever asks meanwhile waits for the same answer instead of reading
// them a second time. Made once the GUI application exists, after
// registerThemeFonts(); going, it waits for the worker (keep it until the application goes).
// With `fontconfigLoaded` valid, the first look-up of the theme's families waits for it, on
// the worker or on the GUI thread, whichever comes first: it would otherwise load fontconfig
// a second time.
class ThemeFontsReader {
  public:
    explicit ThemeFontsReader(std::shared_future<void> fontconfigLoaded = {});
    ~ThemeFontsReader();
    ThemeFontsReader(const ThemeFontsReader&) = delete;
    ThemeFontsReader& operator=(const ThemeFontsReader&) = delete;

  private:
    QThread* _thread = nullptr;
};

// Named colours and gradients that screens use instead of literal colours.
struct MyAppTheme {
    [[nodiscard]] static QColor colorBTWhite(const ThemeData& t);
    [[nodiscard]] static QColor mainDarkColor(const ThemeData& t);
    [[nodiscard]] static QColor colorBTDarkgrey(const ThemeData& t);
    [[nodiscard]] static QColor mainBackColor(const ThemeData& t);
    [[nodiscard]] static QColor colorTextGrey(const ThemeData& t);
    [[nodiscard]] static QColor cmnColorAtvButtonAFocusedFill();
    [[nodiscard]] static QColor cmnColorTextIconBlack();
    [[nodiscard]] static QColor cmnColorMain1(const ThemeData& t);
    // Vertical gradients over a box of the given height.
    [[nodiscard]] static QLinearGradient cmnGradientBgFill1(double height);
    [[nodiscard]] static QLinearGradient cmnGradientBgFillGradation(double height);
    [[nodiscard]] static QLinearGradient cmnGradientBgFillAtv(double height);
};

}  // namespace korvane

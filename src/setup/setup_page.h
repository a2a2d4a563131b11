#pragma once

#include "app/themes.h"
#include "setup/setup_env.h"
#include "ui/text_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QSpacerItem;
class QVBoxLayout;

namespace korvane {
class Navigator;
class Route;
}  // namespace korvane

namespace korvane::ui {
class CommonBackButton;
}

namespace korvane::setup {

// The frame of the wizard's pages: a black page, an app bar with the common back button
// where the page has one, and a centred column for the content.
class SetupPage : public QWidget {
    Q_OBJECT
  public:
    enum class AppBar { none, empty, back };

    // `onBack` replaces the back button's own pop.
    SetupPage(SetupEnvPtr env, AppBar appBar, std::function<void()> onBack = {},
              QWidget* parent = nullptr);

    [[nodiscard]] const SetupEnvPtr& env() const { return _env; }
    [[nodiscard]] ui::CommonBackButton* backButton() const { return _back; }
    // The navigator that holds the page, or null.
    [[nodiscard]] Navigator* navigator() const;
    // Still on a navigator's stack (continuations stop quietly otherwise).
    [[nodiscard]] bool isMounted() const;

    // Pushes a wizard page (wrapped for the desktop's minimum layout size) as a slide-in
    // page route; null when the page is not on a navigator.
    Route* pushPage(QWidget* page, const QString& routeName = {});
    // The page as a route shows it: in the desktop scroll view on the desktop edition.
    [[nodiscard]] static QWidget* routed(QWidget* page);
    // The TV edition's scale (the window's width / 1920), known before the page is placed
    // in the window; 1 elsewhere.
    [[nodiscard]] static double designRatio();
    // A window this low (700 pixels or less) gets the pages' compact layout.
    [[nodiscard]] static bool isCompactHeight(int windowHeight) { return windowHeight <= 700; }
    // The wizard page of type T inside a route's page, or null.
    template <class T>
    [[nodiscard]] static T* pageIn(QWidget* routePage) {
        if (routePage == nullptr) return nullptr;
        if (auto* p = qobject_cast<T*>(routePage)) return p;
        return routePage->findChild<T*>();
    }

    // How addText draws a text in `theme`.
    [[nodiscard]] static ui::TextLook textLook(const ThemeData& theme, double px, int weight,
                                               QColor color = QColor(0xEC, 0xED, 0xEE));

  protected:
    [[nodiscard]] QVBoxLayout* column() const { return _column; }
    // A text of the page: `px` pixels, `weight`, centred unless told otherwise.
    ui::TextView* addText(const QString& text, double px, int weight = 400,
                          QColor color = QColor(0xEC, 0xED, 0xEE),
                          Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop);
    // A text of the page in a look of its own.
    ui::TextView* addText(const QString& text, const ui::TextLook& look,
                          Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop);
    // A fixed gap; the returned spacer lets a page change it later.
    QSpacerItem* addGap(int px);
    // The app bar's height: 40 in the compact layout, 56 otherwise.
    void setCompactAppBar(bool compact);
    void addStretch();
    void addCentred(QWidget* widget);
    void paintEvent(QPaintEvent* e) override;

  private:
    SetupEnvPtr _env;
    QVBoxLayout* _column = nullptr;
    QWidget* _bar = nullptr;
    ui::CommonBackButton* _back = nullptr;
};

// An image of assets/ scaled to fit `size` (SVG or PNG), centred.
[[nodiscard]] QWidget* assetImage(const QString& relativePath, QSize size,
                                  QWidget* parent = nullptr);

// A text of the wizard's pages: `px` pixels, `weight`, a line height of 1.5.
[[nodiscard]] ui::TextView* setupText(QWidget* parent, const QString& text, double px, int weight,
                                      QColor color,
                                      Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop);

// The checks of a failure page: one line each with the tick icon at the left, `textWidth`
// wide, centred as a block.
[[nodiscard]] QWidget* checkLines(QWidget* parent, const QStringList& lines, int textWidth,
                                  double px = 12, double scale = 1);

}  // namespace korvane::setup

#pragma once

// The frame of the settings pages and of the full-screen pages that look like them (the TV
// hand-off screens, the notices list): a header with the back button and the title, a
// column at most 810 × ratio wide on a black fill, centred on the app's gradient, and the
// page's own body below. The frame owns the ways back:
//
//   * the header's back button (not on the TV edition) pops the page at once, without
//     asking the page;
//   * a pop request of the platform (the app's Back: the mouse's back button, the Back key,
//     and Escape or Backspace that nothing took) pops the page directly while its direct-pop
//     property is true (the default); while it is false the route refuses the pop and the
//     page's onBackPressed decides;
//   * on the TV edition, a key press of Escape or Backspace (not a repeat, not a release)
//     while the page's route is the current one and no dialog is open over it runs the same
//     decision and is consumed; a covered page leaves the key alone.
//
// A page derives from SettingPageBase, gives its title and its body (setBody), and may
// override onBackPressed; the frame does not scroll (a page whose body needs it scrolls
// inside its body, for instance in a SettingList).

#include "core/future.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvane {
class Route;
}

namespace korvane::ui {

class CommonBackButton;
class TextView;

// The TV edition's back keys for one page: while installed (on the application) it takes a
// key press of Escape or Backspace that is no auto-repeat, when `page` is shown, its route
// is the current route of its navigator and no dialog is open over its window, runs
// `onBack` and consumes the key; a repeat in that state is consumed without running it.
// Every other key, a release, and any key while another route covers the page go on as
// usual. Backspace in a text field stays the field's.
class SettingBackKeys final : public QObject {
    Q_OBJECT
  public:
    SettingBackKeys(QWidget* page, std::function<void()> onBack);
    ~SettingBackKeys() override;

    // Whether `page` takes the back keys now (shown, its route current, no dialog over it).
    [[nodiscard]] static bool takesBackKeys(const QWidget* page);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QPointer<QWidget> _page;
    std::function<void()> _onBack;
};

// The route of `page` on its navigator, or null while it is on none.
[[nodiscard]] Route* pageRoute(const QWidget* page);
// Pops the route of `page` when it is the current one of its navigator; whether it did.
bool popIfCurrent(const QWidget* page);

// Keeps the pop handler that `handler` gives (none when it gives an empty one) on the route
// of `page`: the navigator makes the route only once the page is on its stack, so it is set
// again when the page changes parents and when it is shown. sync() sets it at once.
class SettingPopGuard final : public QObject {
    Q_OBJECT
  public:
    SettingPopGuard(QWidget* page, std::function<std::function<void()>()> handler);
    void sync();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QPointer<QWidget> _page;
    std::function<std::function<void()>()> _handler;
};

class SettingPageBase : public QWidget {
    Q_OBJECT
  public:
    explicit SettingPageBase(const QString& title, QWidget* parent = nullptr);
    ~SettingPageBase() override;

    [[nodiscard]] const QString& title() const { return _title; }
    // An empty title keeps the header (56 high outside the TV edition) with no text.
    void setTitle(const QString& title);

    // Whether the page's route may be popped without asking onBackPressed (default true).
    // False makes the route refuse plain pops (Route::setPopHandler): a refused pop asks
    // onBackPressed and leaves only on its yes.
    [[nodiscard]] bool directPop() const { return _directPop; }
    void setDirectPop(bool directPop);

    // Whether, on the TV edition, an empty strip 80 × ratio high stands above the header
    // (default false).
    [[nodiscard]] bool tvTopGap() const { return _tvTopGap; }
    void setTvTopGap(bool gap);

    // Whether the column spans the whole page instead of its 810 × ratio (default false):
    // for a body that lays itself out across a wide window.
    [[nodiscard]] bool fullWidth() const { return _fullWidth; }
    void setFullWidth(bool full);

    // The page's scale: sizeRatio of its window (the screen width / 1920 on the TV edition,
    // 1 on the desktop), recomputed whenever the page is resized; bodies scale by it.
    [[nodiscard]] double ratio() const { return _ratio; }
    // Runs `apply` with the ratio now and again on every change of it: the sizes a body
    // sets itself (fonts, margins, gaps) follow the window the page is shown in, not the
    // default size of a page still being built.
    void followRatio(std::function<void(double)> apply);

    // The sizes of the header: the title's size and the gap under the header, outside the
    // TV edition and (times the ratio) on it; a gap of 0 leaves none.
    struct HeaderMetrics {
        double titlePx = 18;
        double tvTitlePx = 26;
        double gap = 24;
        double tvGap = 0;
    };
    [[nodiscard]] const HeaderMetrics& headerMetrics() const { return _metrics; }
    void setHeaderMetrics(const HeaderMetrics& metrics);

    // The page's body, under the header; it takes all the remaining height. The frame takes
    // it over (and deletes the body it replaces).
    void setBody(QWidget* body);
    [[nodiscard]] QWidget* body() const { return _body; }

    // The header's back button; null on the TV edition.
    [[nodiscard]] CommonBackButton* backButton() const { return _back; }
    [[nodiscard]] TextView* titleView() const { return _titleView; }
    // The column that holds the header and the body.
    [[nodiscard]] QWidget* column() const { return _column; }

    // The page's route on its navigator, or null while it is on none.
    [[nodiscard]] Route* route() const;
    // Still on a navigator's stack: asynchronous steps stop quietly otherwise.
    [[nodiscard]] bool isMounted() const;

  signals:
    void ratioChanged(double ratio);

  protected:
    // Whether the page may be left (asked by a refused pop and by the TV's back keys).
    // The frame answers true at once.
    [[nodiscard]] virtual Future<bool> onBackPressed();
    // Asks onBackPressed and, when it answers true while the page's route is still the
    // current one, pops that route. It does not wait for the answer; a page closed or
    // covered meanwhile pops nothing.
    void _handlePop();

    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void _applyMetrics();

    QString _title;
    bool _directPop = true;
    bool _tvTopGap = false;
    bool _fullWidth = false;
    HeaderMetrics _metrics;
    double _ratio = 1;
    QWidget* _column = nullptr;
    QVBoxLayout* _columnLayout = nullptr;
    QWidget* _topGap = nullptr;
    QWidget* _header = nullptr;
    QWidget* _headerGap = nullptr;
    CommonBackButton* _back = nullptr;
    QWidget* _backTwin = nullptr;
    TextView* _titleView = nullptr;
    QWidget* _body = nullptr;
    SettingBackKeys* _keys = nullptr;
    SettingPopGuard* _popGuard = nullptr;
};

}  // namespace korvane::ui

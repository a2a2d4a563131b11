#pragma once

#include "app/global_env.h"
#include "app/themes.h"
#include "support/test_env.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace korvane::test {

// Sets the edition flags for one test and puts the desktop edition back afterwards.
class EditionScope {
  public:
    explicit EditionScope(AppEnv env) {
        resetAppEnvForTests();
        setAppEnv(env);
    }
    ~EditionScope() {
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
    }
    static AppEnv desktop() { return {false, true}; }
    static AppEnv tv() { return {true, false}; }
    static AppEnv neither() { return {false, false}; }
};

// A stand-in page under the dialogs and toasts of screenshots, so the barrier shows.
class Backdrop final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF000000));
        QFont f;
        f.setFamilies({QStringLiteral("NormalFont")});
        f.setPixelSize(22);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFFECEDEE));
        p.drawText(QRect(32, 20, width(), 40), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("ホーム"));
        const int card = 220;
        for (int row = 0; row < 4; ++row)
            for (int x = 32; x + card < width(); x += card + 16) {
                const QRect r(x, 80 + row * 150, card, 124);
                p.fillRect(r, QColor::fromRgba(0xFF292929));
                p.fillRect(QRect(r.left(), r.bottom() - 4, r.width() * (x % 3 + 1) / 4, 4),
                           QColor::fromRgba(0xFFBBADFF));
            }
    }
};

// A black window of the given size, shown on the offscreen platform.
inline std::unique_ptr<QWidget> makeWindow(int w, int h, bool backdrop = false) {
    registerThemeFonts();
    auto win = std::make_unique<QWidget>();
    win->setAttribute(Qt::WA_DontShowOnScreen, false);
    win->setAutoFillBackground(true);
    QPalette p = win->palette();
    p.setColor(QPalette::Window, Qt::black);
    win->setPalette(p);
    win->resize(w, h);
    if (backdrop) {
        auto* page = new Backdrop(win.get());
        page->resize(w, h);
        page->lower();
    }
    win->show();
    QApplication::processEvents();
    return win;
}

// Lets posted events and zero-time timers run (a few rounds: one may post the next).
inline void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// The pointer enters `w` (without moving the real one).
inline void sendEnter(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &enter);
}

// A single line of menu text, as a menu's builder makes it.
inline QWidget* textItem(const QString& text) {
    ui::TextLook look;
    look.font = ui::styleFont(defaultTheme().textTheme.bodyMedium, 14, 500);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    auto* t = new ui::TextView(text, look, holder);
    t->setSingleLine(true);
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(t);
    return holder;
}

inline void saveShot(QWidget* w, const QString& name) {
    QApplication::processEvents();
    w->grab().save(outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace korvane::test

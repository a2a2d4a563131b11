#pragma once

#include "app/global_env.h"
#include "app/themes.h"
#include "support/test_env.h"

#include <QApplication>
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

// A black window of the given size, shown on the offscreen platform.
inline std::unique_ptr<QWidget> makeWindow(int w, int h) {
    registerThemeFonts();
    auto win = std::make_unique<QWidget>();
    win->setAttribute(Qt::WA_DontShowOnScreen, false);
    win->setAutoFillBackground(true);
    QPalette p = win->palette();
    p.setColor(QPalette::Window, Qt::black);
    win->setPalette(p);
    win->resize(w, h);
    win->show();
    QApplication::processEvents();
    return win;
}

inline void saveShot(QWidget* w, const QString& name) {
    QApplication::processEvents();
    w->grab().save(outputDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace korvane::test

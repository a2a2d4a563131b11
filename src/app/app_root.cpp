#include "app/app_root.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

AppRoot::AppRoot(bool skipSetup, QWidget* parent) : QWidget(parent), _skipSetup(skipSetup) {
    setObjectName(QStringLiteral("AppRoot"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x13, 0x14));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(pageTitle(), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 20px; font-weight: 500;"));
    layout->addWidget(title);
}

QString AppRoot::pageTitle() const {
    return _skipSetup ? QStringLiteral("ホーム") : QStringLiteral("初期設定");
}

}  // namespace korvane

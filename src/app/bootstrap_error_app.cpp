#include "app/bootstrap_error_app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

BootstrapErrorApp::BootstrapErrorApp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BootstrapErrorApp"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("bootstrapErrorCard"));
    card->setMaximumWidth(380);
    card->setStyleSheet(QStringLiteral("#bootstrapErrorCard { background-color: #202122; border-radius: 12px; }"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(24);

    auto* first = new QLabel(QStringLiteral("アプリの起動に失敗しました。"), card);
    first->setObjectName(QStringLiteral("bootstrapErrorTitle"));
    first->setAlignment(Qt::AlignCenter);
    first->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px; font-weight: 500;"));
    auto* second = new QLabel(QStringLiteral("サポートまでご連絡ください。"), card);
    second->setObjectName(QStringLiteral("bootstrapErrorDetail"));
    second->setAlignment(Qt::AlignCenter);
    second->setStyleSheet(QStringLiteral("color: #A2A4AA; font-size: 12px; font-weight: 500;"));
    inner->addWidget(first);
    inner->addWidget(second);

    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}

}  // namespace korvane

/*
 * Builds a fixed page once, in the constructor, from the cause it is given. Static functions
 * choose the words, and the card gets a third line only when causeText() has one. For
 * databaseInUse it also gets a button and a timer, which both emit closeRequested(); the page does
 * not close itself, so its owner must connect that signal.
 */
#include "app/bootstrap_error_app.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

QString BootstrapErrorApp::causeText(StartupCause cause) {
    // There is no default case, so a compiler can warn when a cause is added to the enum; until it
    // is handled, such a cause gets no third line.
    switch (cause) {
        case StartupCause::diskFull:
            return QStringLiteral(
                "ディスクの空き容量が足りません。\n空き容量を増やしてから、もう一度起動してください"
                "。");
        case StartupCause::dataFolderNotWritable:
            return QStringLiteral(
                "データを保存するフォルダーに書き込めません。\nフォルダーの場所と権限を確認してくだ"
                "さい。");
        case StartupCause::databaseInUse:  // said by the two lines themselves
        case StartupCause::unknown:
            break;
    }
    return {};
}

QString BootstrapErrorApp::titleText(StartupCause cause) {
    if (cause == StartupCause::databaseInUse)
        return QStringLiteral("Korvane はすでに起動しています。");
    return QStringLiteral("アプリの起動に失敗しました。");
}

QString BootstrapErrorApp::detailText(StartupCause cause) {
    // Nothing went wrong: the user only has to go back to the window that is open.
    if (cause == StartupCause::databaseInUse)
        return QStringLiteral("起動中のウィンドウをお使いください。");
    return QStringLiteral("サポートまでご連絡ください。");
}

BootstrapErrorApp::BootstrapErrorApp(StartupCause cause, QWidget* parent, int closeAfterMs)
    : QWidget(parent), _cause(cause) {
    setObjectName(QStringLiteral("BootstrapErrorApp"));
    // A child widget paints no background of its own by default; without this the black set below
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("bootstrapErrorCard"));
    card->setMaximumWidth(380);
    card->setStyleSheet(
        QStringLiteral("#bootstrapErrorCard { background-color: #202122; border-radius: 12px; }"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(24);

    auto* first = new QLabel(titleText(cause), card);
    first->setObjectName(QStringLiteral("bootstrapErrorTitle"));
    first->setAlignment(Qt::AlignCenter);
    first->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px; font-weight: 500;"));
    auto* second = new QLabel(detailText(cause), card);
    second->setObjectName(QStringLiteral("bootstrapErrorDetail"));
    second->setAlignment(Qt::AlignCenter);
    second->setStyleSheet(QStringLiteral("color: #A2A4AA; font-size: 12px; font-weight: 500;"));
    inner->addWidget(first);
    inner->addWidget(second);
    const QString why = causeText(cause);
    if (!why.isEmpty()) {
        auto* third = new QLabel(why, card);
        third->setObjectName(QStringLiteral("bootstrapErrorCause"));
        third->setAlignment(Qt::AlignCenter);
        third->setWordWrap(true);
        third->setStyleSheet(QStringLiteral("color: #E4E5E8; font-size: 12px; font-weight: 400;"));
        inner->addWidget(third);
    }
    if (cause == StartupCause::databaseInUse) {
        auto* close = new QPushButton(QStringLiteral("閉じる"), card);
        close->setObjectName(QStringLiteral("bootstrapErrorClose"));
        close->setCursor(Qt::PointingHandCursor);
        close->setMinimumHeight(40);
        close->setStyleSheet(QStringLiteral(
            "QPushButton { color: #FFFFFF; background-color: #3A3B3D; border: none; "
            "border-radius: 20px; font-size: 14px; font-weight: 500; padding: 0 24px; }"
            "QPushButton:focus { background-color: #55575A; }"));
        inner->addWidget(close);
        connect(close, &QPushButton::clicked, this, &BootstrapErrorApp::closeRequested);
        // Lets the keyboard press the button at once; the page is not shown yet, so Qt gives the
        // focus when its window becomes active.
        close->setFocus();
        // A negative delay counts as 0, and even then the signal waits for the event loop, so the
        // creator has time to connect. As `this` is the context, nothing fires once the page is
        // gone. A click does not stop the timer: a page that stays alive signals again.
        QTimer::singleShot(std::max(0, closeAfterMs), this, &BootstrapErrorApp::closeRequested);
    }

    auto* row = new QHBoxLayout();
    row->addStretch();
    // The stretch of 1 gives the card the width first; past its maximum of 380 the rest is split
    // between the two sides, which keeps it centred.
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}

}  // namespace korvane

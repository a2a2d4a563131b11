/*
 * Builds the page that explains how tuner connection details are sent to a TV, with one button
 * that leads on to the search for receivers.
 */
#include "setup/setup_sendto_atv_begin.h"

#include "app/navigation/navigator.h"
#include "setup/handoff_page_column.h"
#include "setup/tv_pick_and_send_screen.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::setup {

SetupSendtoAtvBegin::SetupSendtoAtvBegin(SetupEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QString(), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("SetupSendtoAtvBegin"));
    auto* body = new HandoffPageColumn(this);
    body->addGap(16);
    body->addText(QStringLiteral("チューナー接続情報の共有"), 24, 600);
    body->addGap(24);
    body->addText(
        QStringLiteral("この端末で設定したチューナーの接続情報を、\n同じネットワーク内で初回"
                       "設定待機中のZelアプリ\n（Android TV / Google TV）に送信します。"),
        14);
    body->addGap(32);
    body->addImage(QStringLiteral("images/illust_send_from_mobile.png"), QSizeF(400, 240));
    body->addStretch();
    QPointer<SetupSendtoAtvBegin> self(this);
    _search = ui::sizedCommonButton(body, QStringLiteral("端末を探す"), [self] {
        if (!self || !self->isMounted()) return;
        // Each click creates a new screen, so no earlier search result is reused. It is given this
        // page's environment; the constructor parameter was moved into _env and is empty by now.
        Navigator::of(self)->push(new TvPickAndSendScreen(self->_env));
    });
    _search->setObjectName(QStringLiteral("searchButton"));
    body->addWidget(_search);
    body->addGap(56);
    setBody(body);
}

}  // namespace korvane::setup

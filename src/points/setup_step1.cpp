/*
 * Offers two ways on from the first registration page and holds the push helper that the
 * registration steps share. Each button builds its target page only when clicked, handing on the
 * same environment and setup flag, and passes it to pushRegistrationPage, which picks the
 * navigator. On the TV the first show also moves the focus to the link button.
 */
#include "points/setup_step1.h"

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "points/setup_step2.h"
#include "points/setup_step3.h"
#include "points/tallymo_picture.h"
#include "ui/common_button.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane::points {

void pushRegistrationPage(QWidget* from, QWidget* page, const QString& name) {
    Navigator* nav = PointsPage::tv() ? rootNavigatorKey().currentState() : nullptr;
    if (nav == nullptr) nav = Navigator::of(from);
    if (nav == nullptr) {
        // The page was built by the caller and has no owner yet; with no navigator to take it, it
        // would leak if it were not deleted here.
        delete page;
        return;
    }
    nav->push(page, {name, {}});
}

SetupStep1::SetupStep1(PointsEnvPtr env, bool fromSetup, QWidget* parent)
    : PointsPage(std::move(env), {Frame::column, kPointsTitle, 810, true}, parent),
      _fromSetup(fromSetup) {
    const double k = r();
    auto* c = content();
    // Replaces the margins the base constructor gave this column. On a TV at scale 0.5 the top is
    // 16 and the bottom 36, while the sides stay 24.
    c->setContentsMargins(24, static_cast<int>(32 * k), 24, static_cast<int>((tv() ? 72 : 56) * k));
    c->setSpacing(static_cast<int>(24 * k));
    c->addWidget(label(QStringLiteral("タリモをセットアップ"), tv() ? 30 * k : 24, 600, Qt::white));
    auto* icon = new TallymoPicture(TallymoPicture::Kind::icon, body());
    if (tv()) {
        icon->setFixedSize(static_cast<int>(142 * k), static_cast<int>(142 * k));
    } else {
        icon->setFixedSize(402, 128);
    }
    c->addWidget(icon, 0, Qt::AlignHCenter);
    c->addWidget(label(QStringLiteral("ポイ活アプリ「タリモ」をセットアップします。\n\nすでにセット"
                                      "アップまで完了している場合は\n連携をはじめてください。"),
                       tv() ? 22 * k : 12, 500, Qt::white));
    c->addStretch(1);
    QPointer<SetupStep1> self(this);
    ui::SizedCommonButtonOptions so;
    so.state = ui::CommonButtonState::dazovare;
    _continue = ui::sizedCommonButton(
        body(), QStringLiteral("続ける"),
        [self] {
            if (self)
                pushRegistrationPage(self, new SetupStep2(self->_env, self->_fromSetup),
                                     QStringLiteral("/points/step2"));
        },
        so);
    c->addWidget(_continue, 0, Qt::AlignHCenter);
    // Starts as a copy, so both buttons share the same state and differ only in the outline.
    ui::SizedCommonButtonOptions lo = so;
    lo.forcedOutlined = true;
    lo.outlined = true;
    _link = ui::sizedCommonButton(
        body(), QStringLiteral("連携をはじめる"),
        [self] {
            if (self)
                pushRegistrationPage(self, new SetupStep3(self->_env, self->_fromSetup),
                                     QStringLiteral("/points/step3"));
        },
        lo);
    c->addWidget(_link, 0, Qt::AlignHCenter);
}

void SetupStep1::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    // The focus is placed once. When the user comes back from a later step, this page leaves it
    // where it was.
    if (!tv() || _focused) return;
    _focused = true;
    QPointer<ui::CommonButton> link(_link);
    // Queued so that the focus is set after the current show handling has finished; the guarded
    // pointer covers a button destroyed in the meantime.
    QMetaObject::invokeMethod(
        this,
        [link] {
            if (link) link->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace korvane::points

/*
 * Lays out the last registration page, a heading, three rows with a check mark and one button, and
 * leads the user out of it. The constructor builds the widgets and ties the button to done(). The
 * first show event sets the focus where tv() holds and queues the bonus message; done() later
 * picks the way out by _fromSetup.
 */
#include "points/setup_step4.h"

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "core/providers.h"
#include "ui/common_button.h"
#include "vendor/dazovare_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane::points {

SetupStep4::SetupStep4(PointsEnvPtr env, bool fromSetup, bool showBonus, QWidget* parent)
    : PointsPage(std::move(env), {Frame::column, kPointsTitle, 810, false}, parent),
      _fromSetup(fromSetup),
      _showBonus(showBonus) {
    setBackInert();
    const double k = r();
    auto* c = content();
    // Only the bottom margin follows the scale r(): with k = 1.5 it is 72 * 1.5 = 108 where tv()
    // holds and 56 * 1.5 = 84 elsewhere, cut to a whole number.
    c->setContentsMargins(24, 40, 24, static_cast<int>((tv() ? 72 : 56) * k));
    c->setSpacing(0);
    c->addWidget(label(QStringLiteral("ポイ活をはじめる\n準備ができました"), 24, 600, Qt::white));
    c->addSpacing(24);
    struct Row {
        const char* text;
        int px;
        int margin;
    };
    // The margin decides how much room the text gets in the 320 wide box: with 36 it is 320 - 72 -
    // 24 (check) - 8 (spacing) = 216, with 12 it is 264.
    for (const Row& row : {Row{"毎日ミッションを確認しましょう", 14, 36},
                           Row{"条件をクリアすると、ポイントがもらえます", 12, 12},
                           Row{"貯めたポイントはタリモで獲得してください", 12, 32}}) {
        auto* box = new QWidget(body());
        box->setFixedSize(320, 72);
        box->setObjectName(QStringLiteral("step4Row"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("#step4Row { background: #393939; }"));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(row.margin, 0, row.margin, 0);
        h->setSpacing(8);
        auto* check =
            label(QStringLiteral("✓"), 18, 800, QColor(0xDB, 0xDB, 0x46), Qt::AlignCenter, false);
        check->setFixedSize(24, 24);
        h->addWidget(check);
        h->addWidget(label(QString::fromUtf8(row.text), row.px, 600, Qt::white), 1);
        c->addWidget(box, 0, Qt::AlignHCenter);
        c->addSpacing(16);
    }
    c->addStretch(1);
    ui::SizedCommonButtonOptions so;
    so.state = ui::CommonButtonState::dazovare;
    so.autoFocus = tv();
    // The pointer turns null when the page is destroyed, so a late press calls nothing.
    QPointer<SetupStep4> self(this);
    _done = ui::sizedCommonButton(
        body(), QStringLiteral("完了"),
        [self] {
            if (self) self->done();
        },
        so);
    c->addWidget(_done, 0, Qt::AlignHCenter);
}

void SetupStep4::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    // A page can be shown several times; the flag keeps the focus and the bonus message to the
    // first time.
    if (_started) return;
    _started = true;
    if (tv()) _done->setFocus(Qt::OtherFocusReason);
    if (!_showBonus) return;
    QPointer<SetupStep4> self(this);
    // Queued, so that the message opens from the event loop after this show event has returned,
    // not in the middle of it.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            ++self->_bonusShown;
            (void)self->_env->scope->read(vendor::dazovareUiProvider)
                .showTallymoBonusMessage(self.data());
        },
        Qt::QueuedConnection);
}

void SetupStep4::done() {
    if (_fromSetup) {
        if (_env->openers.openHome) _env->openers.openHome(this, false);
        return;
    }
    // The shell pops its right pane to the first page and opens the points screen there.
    _env->scope->read(pendingRightRouteProvider).set(PendingRightRoute::dazovareAfterSetup);
    Navigator* root = rootNavigatorKey().currentState();
    // Without a root navigator the one around this page is used; with neither, only the pending
    // route is left behind.
    if (root == nullptr) root = Navigator::of(this);
    if (root != nullptr) root->popToFirst();
}

}  // namespace korvane::points

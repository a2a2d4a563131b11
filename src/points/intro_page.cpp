/*
 * Builds the introduction page and its ways onward. The start button runs start(), which either
 * calls the handler given by the caller or pushes step 1 on a navigator; from setup a second
 * button skips straight to the home. The TV differs in text sizes, the width of the legal text,
 * the first focus and the navigator used.
 */
#include "points/intro_page.h"

#include "app/assets.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "core/logger.h"
#include "points/exchange_logos.h"
#include "points/setup_step1.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane::points {

QString IntroPage::legalNotice() {
    QFile file(assetPath(QStringLiteral("text/dazovare_legal_notice.txt")));
    QString rest;
    // A file that can't be opened or holds only white space leaves just the fixed first part. The
    // two parts are joined without a separator, as trimmed() removes leading line breaks from the
    // file's text.
    if (file.open(QIODevice::ReadOnly)) rest = QString::fromUtf8(file.readAll()).trimmed();
    return rest.isEmpty() ? kLegalFirst : kLegalFirst + rest;
}

IntroPage::IntroPage(PointsEnvPtr env, bool fromSetup, std::function<void()> onGoHome,
                     QWidget* parent)
    : PointsPage(std::move(env), {Frame::column, kPointsTitle, tv() ? 1056.0 : 756.0, !fromSetup},
                 parent),
      _fromSetup(fromSetup),
      _onGoHome(std::move(onGoHome)) {
    const double k = r();
    auto* c = content();
    c->setContentsMargins(24, static_cast<int>(32 * k), 24, static_cast<int>(40 * k));
    c->setSpacing(static_cast<int>(16 * k));
    // Only the TV sizes are scaled: from setup with k at 1.5 the title is 45 pixels on the TV, but
    // 24 elsewhere.
    const double titlePx = tv() ? (fromSetup ? 30 : 44) * k : (fromSetup ? 24 : 30);
    c->addWidget(label(kTitle, titlePx, 600, Qt::white));
    c->addWidget(label(QStringLiteral("テレビ時間が、ポイント獲得につながる！\n"
                                      "貯めたポイントは60種類以上の人気サービスに交換できるので、"
                                      "楽しみ方はあなた次第。\n"
                                      "見るだけで、おトクが広がるポイ活をはじめよう"),
                       tv() ? 22 * k : 12, 500, Qt::white));
    // The stretch of 1 gives the tiles the height that the other items leave over, and they scale
    // to fit it.
    c->addWidget(new ExchangeLogos(body()), 1);
    auto* legal = label(legalNotice(), tv() ? 16 * k : 10, 400, ui::argb(0xFFA2A4AA),
                        Qt::AlignLeft | Qt::AlignTop);
    legal->setObjectName(QStringLiteral("legalNotice"));
    if (tv()) {
        legal->setFixedWidth(static_cast<int>(760 * k));
        c->addWidget(legal, 0, Qt::AlignHCenter);
    } else {
        c->addWidget(legal);
    }
    ui::SizedCommonButtonOptions so;
    so.state = ui::CommonButtonState::dazovare;
    so.autoFocus = tv();
    _start = ui::sizedCommonButton(
        body(), QStringLiteral("おトクをはじめる"), [this] { start(); }, so);
    c->addWidget(_start, 0, Qt::AlignHCenter);
    if (fromSetup) {
        ui::SizedCommonButtonOptions o;
        o.state = ui::CommonButtonState::dazovare;
        o.forcedOutlined = true;
        o.outlined = true;
        QPointer<IntroPage> self(this);
        _skip = ui::sizedCommonButton(
            body(), QStringLiteral("スキップする"),
            [self] {
                // The second argument is the bonus flag, false here because skipping registers
                // nothing.
                if (self && self->_env->openers.openHome) self->_env->openers.openHome(self, false);
            },
            o);
        c->addWidget(_skip, 0, Qt::AlignHCenter);
    }
}

void IntroPage::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    // Only the first show sets the focus and writes the trace; a later one, such as on return from
    // a page above, leaves the focus where it was.
    if (_focused) return;
    _focused = true;
    if (tv()) _start->setFocus(Qt::OtherFocusReason);
    Logger::trace(QStringLiteral("dazovare [Intro] shown"), QStringLiteral("dazovare"));
}

void IntroPage::start() {
    // A given handler replaces the push altogether, so step 1 doesn't open then.
    if (_onGoHome) {
        _onGoHome();
        return;
    }
    // The TV prefers the root navigator and falls back to the nearest one; with neither, the press
    // does nothing.
    Navigator* nav = tv() ? rootNavigatorKey().currentState() : Navigator::of(this);
    if (nav == nullptr) nav = Navigator::of(this);
    if (nav == nullptr) return;
    nav->push(new SetupStep1(_env, _fromSetup), {QStringLiteral("/points/step1"), {}});
}

}  // namespace korvane::points

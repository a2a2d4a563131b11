/*
 * Shows the signed-in user's id with two ways to copy it, and a row that unlinks the account. The
 * id arrives asynchronously through _load(), and _setUid() brings the label, the copy button and
 * the row's tap into line with it. Unlinking runs from the confirmation dialog to _signOut(),
 * which leaves the page only when the sign-out succeeds. On a TV the page also tries to put the
 * focus on the id row whenever it is shown.
 */
#include "points/account_info_page.h"

#include "app/navigation/navigator.h"
#include "points/focusable_list_row.h"
#include "points/intro_page.h"
#include "points/uid_repository.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/snack_bar.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_env.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/zeradeve_zudud.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane::points {

AccountInfoPage::AccountInfoPage(PointsEnvPtr env, QWidget* parent)
    : PointsPage(std::move(env), {Frame::header, QStringLiteral("アカウント情報"), 810, true},
                 parent) {
    const double k = r();
    // Only the TV's extra space is scaled: with k = 1.5 the gap is 24 + 72 = 96 there, and 24
    // elsewhere.
    content()->addSpacing(24 + (tv() ? static_cast<int>(48 * k) : 0));
    _uidRow = new FocusableListRow(72, false, false, k, body());
    _uidRow->setObjectName(QStringLiteral("account-0"));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("ユーザーID"), 15 * k, 600, Qt::white,
                           Qt::AlignLeft | Qt::AlignVCenter, false));
    _uidLabel = label(QString(), 13 * k, 500, ui::argb(0xFFA2A4AA),
                      Qt::AlignLeft | Qt::AlignVCenter, false);
    _uidLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    texts->addWidget(_uidLabel);
    _uidRow->row()->addLayout(texts, 1);
    auto* copy = new QToolButton(_uidRow);
    copy->setText(QStringLiteral("⧉"));
    copy->setToolTip(QStringLiteral("コピー"));
    copy->setAutoRaise(true);
    // Sizes are truncated to whole pixels after scaling: k = 1.5 gives a 60 px button with a 30 px
    // glyph.
    copy->setFixedSize(static_cast<int>(40 * k), static_cast<int>(40 * k));
    copy->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: %1px; }"
                                       "QToolButton:disabled { color: #55575c; }")
                            .arg(static_cast<int>(20 * k)));
    // The TV keeps the icon's place without it.
    if (tv()) copy->setVisible(false);
    // Keyboard focus stays on the row, whose own tap copies the id too.
    copy->setFocusPolicy(Qt::NoFocus);
    connect(copy, &QToolButton::clicked, this, [this] { _copyBy(false); });
    _copy = copy;
    _uidRow->row()->addWidget(copy);
    content()->addWidget(_uidRow);
    auto divider = [&] {
        auto* line = new QWidget(body());
        line->setFixedHeight(1);
        // A plain child widget paints its palette's Window colour only with this on; without it
        // the line would not show.
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, ui::argb(0xFF3A3A3E));
        line->setPalette(p);
        content()->addWidget(line);
    };
    divider();
    _unlinkRow = new FocusableListRow(64, false, false, k, body());
    _unlinkRow->setObjectName(QStringLiteral("account-1"));
    _unlinkRow->row()->addWidget(label(QStringLiteral("タリモとの連携を解除する"), 15 * k, 600,
                                       Qt::white, Qt::AlignLeft | Qt::AlignVCenter, false),
                                 1);
    _unlinkRow->row()->addWidget(label(QStringLiteral("›"), 22 * k, 600, Qt::white,
                                       Qt::AlignRight | Qt::AlignVCenter, false));
    // Set once and independent of the id, so unlinking stays possible while the id is empty or
    // could not be loaded.
    _unlinkRow->setOnTap([this] { unlink(); });
    content()->addWidget(_unlinkRow);
    divider();
    content()->addStretch(1);
    // Starts in the empty state, with copying off until _load() delivers an id. The label, button
    // and row must exist by now, since _setUid() uses all three without a check.
    _setUid(QString());
    // Another user, a sign-out elsewhere: the id shown goes with its user.
    connect(&vendor::CloudAuthApp::instance(), &vendor::CloudAuthApp::userChanged, this,
            [this] { _load(); });
    _load();
}

// A failed lookup is treated like an empty id: the label goes blank and copying is switched off,
// with no message to the user.
void AccountInfoPage::_load() {
    UidRepository::instance().getUid().whenDone(this, [this](const Future<QString>& f) {
        QString id;
        try {
            id = f.result();
        } catch (...) {
            id.clear();
        }
        _setUid(id);
    });
}

// _uid, the label and both copy controls change together here; setting _uid elsewhere would leave
// them out of step.
void AccountInfoPage::_setUid(const QString& uid) {
    _uid = uid;
    _uidLabel->setText(uid);
    _copy->setEnabled(!uid.isEmpty());
    if (uid.isEmpty()) {
        _uidRow->setOnTap({});
    } else {
        _uidRow->setOnTap([this] { _copyBy(true); });
    }
}

// The row's tap confirms with a snack bar, the button with a toast at the top.
void AccountInfoPage::_copyBy(bool snackBar) {
    if (_uid.isEmpty()) return;
    QGuiApplication::clipboard()->setText(_uid);
    if (snackBar) {
        ui::showSnackBar(QStringLiteral("コピーされました"));
    } else {
        ui::showTopOverlayToast(this, QStringLiteral("コピーしました"), 3, ui::ToastType::dazovare);
    }
}

void AccountInfoPage::showEvent(QShowEvent* e) {
    PointsPage::showEvent(e);
    _ensureInitialFocus();
}

void AccountInfoPage::_ensureInitialFocus() {
    // _tries is not reset here, so the limit covers the page's repeated shows together, not each
    // one separately.
    if (!tv() || _tries >= kMaxFocusTries || _uidRow->hasFocus()) return;
    // With another route on top, focus is left alone and no try is used up.
    if (Navigator* nav = Navigator::of(this)) {
        Route* route = nav->routeOf(this);
        if (route != nullptr && !route->isCurrent()) return;
    }
    ++_tries;
    QPointer<AccountInfoPage> self(this);
    // Queued because Qt delivers the show event just before the widget becomes visible. A try that
    // fails queues another through this same method, until kMaxFocusTries ends the chain.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->_uidRow->hasFocus()) return;
            self->_uidRow->setFocus(Qt::OtherFocusReason);
            // Not taken (the window is not active yet): the next show tries again.
            if (!self->_uidRow->hasFocus()) self->_ensureInitialFocus();
        },
        Qt::QueuedConnection);
}

void AccountInfoPage::unlink() {
    // The dialog's future carries no result, so this flag tells a confirmation from any other way
    // of closing. It is shared because both callbacks run after unlink() may have returned.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    o.cancelButtonLabel = QStringLiteral("キャンセル");
    // The flag is set before close(), since it is read as soon as the dialog's future is done.
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        dialog->close();
    };
    auto* message = new QLabel(
        QStringLiteral("タリモとの連携を解除すると、ポイントの取得などができなくなります。"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QPalette p = message->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    message->setPalette(p);
    ui::dialogMessage4(this, message, QStringLiteral("連携を解除する"),
                       QStringLiteral("タリモとの連携を解除しますか？"), o)
        .whenDone(this, [this, confirmed](const Future<void>&) {
            if (*confirmed) _signOut();
        });
}

// An exception and a false result count alike as failure: a toast appears and both the page and
// the stored id stay as they are.
void AccountInfoPage::_signOut() {
    vendor::ZeradeveZudud::signOut().whenDone(this, [this](const Future<bool>& f) {
        bool ok = false;
        try {
            ok = f.result();
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            ui::showTopOverlayToast(this, kUnlinkFailed, 3, ui::ToastType::dazovare);
            return;
        }
        // Cleared before navigating, so the old id is gone even when no navigator is found.
        UidRepository::instance().clear();
        Navigator* nav = Navigator::of(this);
        if (nav == nullptr) return;
        if (tv()) {
            nav->popToFirst();
            return;
        }
        // Routes are removed down to the first one, which stays beneath the intro page: first,
        // points, account becomes first, intro.
        nav->pushAndRemoveUntil(
            new IntroPage(_env, false, {}), [](Route* route) { return route->isFirst(); },
            RouteSettings{QStringLiteral("/points/intro"), {}});
    });
}

}  // namespace korvane::points

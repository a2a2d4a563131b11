/*
 * Takes the registration code, signs the user in with it and opens step 4. The line edit holds the
 * code on both layouts, and _refresh derives the look of the page from that text and the state
 * flags, so code that changes a flag calls it while the page is in use. From the menu, signIn
 * registers the tuner and pushes step 4 itself. From setup it stops after the sign-in, and
 * _onRegistResult pushes step 4 once the shared registration result is written.
 */
#include "points/setup_step3.h"

#include "app/navigation/navigator.h"
#include "connection/tv_text_input_helper.h"
#include "core/logger.h"
#include "host/device_methods.h"
#include "points/setup_step4.h"
#include "points/tallymo_picture.h"
#include "ui/common_button.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_env.h"
#include "vendor/zeradeve_zudud.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace korvane::points {

namespace {
const QString kTag = QStringLiteral("dazovare");

// No result, a failed registration and a success without a bonus all count as no bonus.
bool bonusOf(const std::optional<vendor::DovAppRegistResult>& r) {
    return r && r->success() && r->appliedBonus();
}
}  // namespace

SetupStep3::SetupStep3(PointsEnvPtr env, bool fromSetup, QWidget* parent)
    : PointsPage(std::move(env), {Frame::column, kPointsTitle, 810, true}, parent),
      _fromSetup(fromSetup) {
    const double k = r();
    auto* c = content();
    c->setContentsMargins(24, static_cast<int>(24 * k), 24, static_cast<int>((tv() ? 72 : 56) * k));
    c->setSpacing(0);
    c->addWidget(
        label(QStringLiteral("登録コードを発行して入力"), tv() ? 30 * k : 24, 600, Qt::white));
    c->addSpacing(static_cast<int>(32 * k));
    auto* picture = new TallymoPicture(TallymoPicture::Kind::code, body());
    picture->setFixedSize(static_cast<int>((tv() ? 663.77 : 402) * k),
                          static_cast<int>((tv() ? 211.35 : 128) * k));
    c->addWidget(picture, 0, Qt::AlignHCenter);
    c->addSpacing(static_cast<int>(40 * k));
    const QString first = QStringLiteral(
        "タリモで「サービスを登録」-"
        "「登録コードの発行」を選択し、コード（英字）を発行してください。");
    auto* instructions =
        label(first + QStringLiteral("\n\n") +
                  (tv() ? QStringLiteral("発行されたコードをここに入力します。")
                        : QStringLiteral("発行したコードをコピーし、この画面に入力します。")),
              tv() ? 20 * k : 12, 500, Qt::white, Qt::AlignLeft | Qt::AlignTop);
    if (tv()) {
        instructions->setFixedWidth(static_cast<int>(652 * k));
        c->addWidget(instructions, 0, Qt::AlignHCenter);
    } else {
        c->addWidget(instructions);
    }
    c->addSpacing(static_cast<int>(24 * k));

    // The code editor; on the TV it stays hidden behind the input button.
    _field = new QLineEdit(body());
    _field->setObjectName(QStringLiteral("codeField"));
    _field->clear();
    _field->setPlaceholderText(kHint);
    _field->setFixedSize(354, 72);
    _field->setTextMargins(16, 0, 16, 0);
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; background: transparent; border: 1px solid white;"
                       " border-radius: 4px; font-size: 14px; font-weight: 600; }"
                       "QLineEdit:disabled { color: #86868E; border-color: #86868E; }"));
    // Each edit updates the link button and, on the TV, copies the code to the input button. That
    // includes text entered through the TV helper, since the helper is given this same field.
    connect(_field, &QLineEdit::textChanged, this, [this] { _refresh(); });
    // Enter goes around the link button and its enabled state, so signIn makes its own checks for
    // loading, linked and empty.
    connect(_field, &QLineEdit::returnPressed, this, [this] { signIn(); });
    if (tv()) {
        _field->hide();
        auto* input = new QPushButton(body());
        input->setObjectName(QStringLiteral("textInput"));
        input->setFixedSize(static_cast<int>(480 * k), static_cast<int>(72 * k));
        input->setFlat(true);
        connect(input, &QPushButton::clicked, this, [this] { openTvInput(); });
        _tvInput = input;
        c->addWidget(input, 0, Qt::AlignHCenter);
    } else {
        c->addWidget(_field, 0, Qt::AlignHCenter);
    }
    c->addSpacing(8);
    _failure = label(kFailedText, 12, 500, ui::argb(0xFFF0625D));
    c->addWidget(_failure);
    c->addStretch(1);
    ui::SizedCommonButtonOptions so;
    so.state = ui::CommonButtonState::dazovare;
    QPointer<SetupStep3> self(this);
    _link = ui::sizedCommonButton(
        body(), QStringLiteral("連携する"),
        [self] {
            if (self) self->signIn();
        },
        so);
    c->addWidget(_link, 0, Qt::AlignHCenter);

    // Both flows listen, but only the setup flow opens a page from here.
    _env->scope->read(dovAppRegistResultProvider).listen(this, [this](const auto&) {
        _onRegistResult();
    });
    // Has to come after the link button, the failure label and the TV button are made, because it
    // uses them all.
    _refresh();
    if (_tvInput) {
        QPointer<QAbstractButton> input(_tvInput);
        QMetaObject::invokeMethod(
            this,
            [input] {
                if (input) input->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

// Asks whether the label would be visible if this page were, so the answer holds even while the
// page itself is hidden.
bool SetupStep3::failureShown() const {
    return _failure->isVisibleTo(const_cast<SetupStep3*>(this));
}

void SetupStep3::_refresh() {
    const bool loading = isLoading();
    // Blanks alone do not enable the button, and after a successful sign-in it stays disabled
    // whatever is typed.
    const bool enabled = !_field->text().trimmed().isEmpty() && !_linked;
    _link->setValid(enabled && !loading);
    _link->setLabel(loading ? QStringLiteral("連携中…") : QStringLiteral("連携する"));
    _field->setEnabled(!loading);
    _failure->setVisible(_failed);
    if (_tvInput) {
        const QString code = _field->text();
        _tvInput->setText(code.isEmpty() ? kHint : code);
        const QString border = _busy ? QStringLiteral("#86868E") : QStringLiteral("white");
        // The placeholders are filled from the lowest number up: border width, then both colours
        // in one call, then font size. At a scale of 0.5 the border is 1 and the font 11 pixels;
        // at 0.25 the border would truncate to 0 and is kept at 1.
        _tvInput->setStyleSheet(
            QStringLiteral("QPushButton { border: %1px solid %2; color: %3; background: "
                           "transparent; font-size: %4px; font-weight: 600; }"
                           "QPushButton:focus { background: white; color: black; }")
                .arg(std::max(1, static_cast<int>(2 * r())))
                .arg(border, _busy ? QStringLiteral("#86868E") : QStringLiteral("white"))
                .arg(static_cast<int>(22 * r())));
    }
}

void SetupStep3::openTvInput() {
    if (_busy) return;
    QPointer<SetupStep3> self(this);
    // The final refresh brings the button up to date when the entry closes; the guard covers a
    // page destroyed by then.
    TvTextInputHelper::instance().launch(_field, _env->scope).whenDone(this, [self](const auto&) {
        if (self) self->_refresh();
    });
}

void SetupStep3::signIn() {
    // The button and the Enter key both lead here, so this check is what keeps a second sign-in
    // from starting while one runs or after one has succeeded.
    if (isLoading() || _linked) return;
    const QString code = _field->text().trimmed();
    if (code.isEmpty()) {
        ui::showTopOverlayToast(this, QStringLiteral("登録コードを入力してください"), 3,
                                ui::ToastType::dazovare);
        return;
    }
    // In the setup flow a mark of false keeps isLoading true after _busy is cleared, until the
    // registration result arrives. From the menu the mark has no effect on loading.
    _mark = false;
    _busy = true;
    _failed = false;
    _refresh();
    // Raised before the request starts, so that the points screen already leaves navigation to
    // this step when the sign-in completes. Only a failure lowers it again.
    _env->scope->read(showSignInViewProvider).set(true);
    vendor::ZeradeveZudud::signInWithSessionToken(code).whenDone(
        this, [this](const Future<std::optional<vendor::CloudUser>>& f) {
            std::optional<vendor::CloudUser> user;
            try {
                // Throws if the sign-in failed; the user then stays empty and takes the same path
                // as a refused code.
                user = f.result();
            } catch (const std::exception& e) {
                // A reply that does not decrypt (or any other failure) is a failed sign-in;
                // the error's text never holds the code or a token.
                Logger::trace(QStringLiteral("signInWithSessionToken failed: %1")
                                  .arg(QString::fromUtf8(e.what())),
                              kTag);
            } catch (...) {
                Logger::trace(QStringLiteral("signInWithSessionToken failed"), kTag);
            }
            Logger::trace(QStringLiteral("signInWithSessionToken user=") +
                              (user ? user->uid : QStringLiteral("null")),
                          kTag);
            if (!user) {
                _env->scope->read(showSignInViewProvider).set(false);
                _failed = true;
                _busy = false;
                // Without this reset the setup flow would stay loading, with the field and the
                // button disabled, and the user could not correct the code.
                _mark.reset();
                _refresh();
                return;
            }
            if (_fromSetup) {
                // The points screen below registers the set-up tuner; its result moves on.
                _busy = false;
                _linked = true;
                // The mark is still false here, so the page goes on showing the loading label with
                // its field disabled until _onRegistResult runs.
                _refresh();
                return;
            }
            // Closed while the sign-in ran (the page may still be leaving): the user stays
            // signed in, but no tuner is registered and nothing is shown on top.
            if (!_isShown()) {
                _busy = false;
                _linked = true;
                return;
            }
            vendor::registDovApp(*_env->scope, std::nullopt)
                .whenDone(this, [this](const Future<vendor::DovAppRegistResult>& r) {
                    std::optional<vendor::DovAppRegistResult> result;
                    try {
                        result = r.result();
                    } catch (...) {
                        // A failed registration does not stop the flow: step 4 still opens,
                        // without the bonus.
                        result.reset();
                    }
                    _busy = false;
                    // Set whatever the registration gave, because the sign-in itself succeeded and
                    // must not be repeated with this code.
                    _linked = true;
                    _refresh();
                    Navigator* nav = Navigator::of(this);
                    // Checked a second time, since the page may have been closed while the
                    // registration ran.
                    if (nav && _isShown()) {
                        nav->push(new SetupStep4(_env, false, bonusOf(result)),
                                  {QStringLiteral("/points/step4"), {}});
                    }
                });
        });
}

// A page without a navigator, or one whose route is gone, counts as not shown.
bool SetupStep3::_isShown() const {
    const Navigator* nav = Navigator::of(this);
    const Route* route = nav ? nav->routeOf(this) : nullptr;
    return route && route->isActive();
}

void SetupStep3::_onRegistResult() {
    // From the menu, signIn has its own result and pushes step 4, so pushing here as well would
    // open it twice.
    if (_fromSetup) {
        Logger::trace(QStringLiteral("dazovare [Step3] go step4"), kTag);
        if (Navigator* nav = Navigator::of(this)) {
            const auto& value = _env->scope->read(dovAppRegistResultProvider).value();
            nav->push(new SetupStep4(_env, true, bonusOf(value)),
                      {QStringLiteral("/points/step4"), {}});
        }
        Logger::trace(QStringLiteral("dazovare [Step3] pushed step4"), kTag);
    }
    // Ends the loading state that signIn began in the setup flow. It is set even when no navigator
    // was found, so the page does not stay in its loading look.
    _mark = true;
    _refresh();
}

}  // namespace korvane::points

#include "shell/dazovare_ui.h"

#include "app/assets.h"
#include "connection/connection_providers.h"
#include "connection/home_view.h"
#include "core/app_env.h"
#include "ui/dialogs.h"
#include "ui/top_overlay_toast.h"
#include "ui/url_opener.h"
#include "vendor/vendor_providers.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane {

namespace {

QWidget* widgetOf(QObject* context) { return qobject_cast<QWidget*>(context); }

const QString kBonusText = QStringLiteral(
    "チューナーとタリモの連携特典で、10万ポイントをプレゼントしました。タリモで確認できます。");

QWidget* bonusBody() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* image = new QLabel;
    const QPixmap art(assetPath(QStringLiteral("images/tallymo_regist.png")));
    if (!art.isNull())
        image->setPixmap(art.scaled(360, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(kBonusText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #ffffff; font-size: 14px;"));
    layout->addWidget(image);
    layout->addWidget(text);
    return body;
}

}  // namespace

bool WidgetDazovareUi::usageDataAgreed() const {
    return _scope.isDisposed() ? false : _scope.read(activityLogProvider).value();
}

void WidgetDazovareUi::showPointsToast(QObject* context, const QString& text) {
    if (QWidget* w = widgetOf(context))
        ui::showTopOverlayToast(w, text, 3, ui::ToastType::dazovare);
}

void WidgetDazovareUi::showMessage(QObject* context, const QString& title, const QString& message) {
    QWidget* w = widgetOf(context);
    if (!w) return;
    ui::DialogMessage1TextOptions options;
    options.closeButtonLabel = QStringLiteral("OK");
    if (appEnvIsSet() && appEnv().isTv) options.customHeight = 320;
    (void)ui::dialogMessage1Text(w, message, title, options);
}

Future<void> WidgetDazovareUi::showTallymoBonusMessage(QObject* context) {
    QWidget* w = widgetOf(context);
    if (!w) return makeReadyFuture();
    if (appEnvIsSet() && appEnv().isTv) {
        ui::DialogMessage1Options options;
        options.buttonState = ui::CommonButtonState::dazovare;
        return ui::dialogMessage1(w, bonusBody(), QString(), options);
    }
    ui::DialogMessage4Options options;
    options.buttonState = ui::CommonButtonState::dazovare;
    options.cancelButtonLabel = QStringLiteral("後で見る");
    QPointer<QWidget> page(w);
    options.onPressedWithCtx = [this, page](ui::DialogOverlay* dialog) {
        (void)launchTallymo(page.data());
        if (dialog) dialog->close();
    };
    return ui::dialogMessage4(w, bonusBody(), QStringLiteral("タリモで見る"), QString(), options);
}

Future<bool> WidgetDazovareUi::launchTallymo(QObject* context) {
    (void)context;
    // The desktop cannot ask beforehand whether a handler of the scheme exists: opening it
    // answers that.
    return makeReadyFuture(ui::openExternalUrl(QUrl(QStringLiteral("tallymo://opentab?target=tv")),
                                               ui::UrlPolicy::webOrPointsApp));
}

void installDazovareUi(ProviderScope& scope) {
    scope.overrideWith<vendor::DazovareUi>(vendor::dazovareUiProvider, [](ProviderScope& s) {
        return std::make_unique<WidgetDazovareUi>(s);
    });
}

void attachHomeViewPoints(HomeView& view, ProviderScope& scope) {
    QPointer<HomeView> page(&view);
    auto& timer = scope.read(dazovareWatchTimerProvider);
    auto showPending = [page, &scope] {
        if (!page || scope.isDisposed()) return;
        auto& t = scope.read(dazovareWatchTimerProvider);
        const auto text = t.value().pendingToastMessage;
        if (!text || !page->state().canShowToast()) return;
        t.clearPendingToast();
        scope.read(vendor::dazovareUiProvider).showPointsToast(page.data(), *text);
    };
    timer.listen(&view, [showPending](const vendor::DazovareWatchTimerState&) { showPending(); });
    QObject::connect(&view, &HomeView::firstFrameShown, &view, [page, &scope, showPending] {
        if (!page || scope.isDisposed()) return;
        scope.read(notificationsProvider).refresh();
        showPending();
        if (page->bonusApplied())
            (void)scope.read(vendor::dazovareUiProvider).showTallymoBonusMessage(page.data());
    });
    QObject::connect(&view, &HomeView::appResumed, &view, [page, &scope, showPending] {
        if (!page || scope.isDisposed()) return;
        scope.read(notificationsProvider).refresh();
        showPending();
    });
}

}  // namespace korvane

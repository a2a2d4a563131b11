#include "connection/remote_setting.h"

#include "app/themes.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "tuner/grpc_request.h"
#include "tuner/retry.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/text_view.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvane {

namespace {

const QString kRemote = QStringLiteral("RemoteSetting");
using Reply = dovur::v1::GetRegisteredRemotePlayClientListResponse;
using List = std::optional<QList<PairngDevice>>;

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86'400;
constexpr qint64 kColouredDays = 11;

// True after `delay`, false as soon as `stopWith` is gone.
Future<bool> waitUnlessGone(std::chrono::milliseconds delay, const QObject* stopWith) {
    Promise<bool> done;
    QPointer<const QObject> watched(stopWith);
    if (stopWith != nullptr && !watched) return makeReadyFuture(false);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    // Never early: the tries are a fixed time apart.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [done, timer] {
        done.resolve(true);
        timer->deleteLater();
    });
    if (stopWith != nullptr) {
        QObject::connect(stopWith, &QObject::destroyed, timer, [done, timer] {
            timer->stop();
            done.resolve(false);
            timer->deleteLater();
        });
    }
    timer->start(delay);
    return done.future();
}

}  // namespace

QList<PairngDevice> RemoteSetting::toPairingList(const Reply& reply) {
    QList<PairngDevice> out;
    for (const auto& c : reply.clientlist()) {
        out.append(
            {QString::fromStdString(c.devicename()), QString::fromStdString(c.uuid()),
             c.has_expiredtime() ? KorvaneConverter::toJstDateTime(c.expiredtime()) : QDateTime()});
    }
    return out;
}

Future<List> RemoteSetting::updateList(const DiscoveredDevice& tuner, const StateReaderPtr& reader,
                                       const QString& id) {
    return callGetRegisteredRemotePlayClientList(krWebUrl(tuner.address.toString()), reader, id)
        .then([](const Reply& r) -> List {
            if (r.resultcode() != 0) {
                Logger::e(
                    QStringLiteral("registered client list failed: result %1").arg(r.resultcode()),
                    kRemote);
                return std::nullopt;
            }
            return toPairingList(r);
        })
        .onError([](std::exception_ptr) -> List { return std::nullopt; });
}

Future<List> RemoteSetting::updateListWithTries(const DiscoveredDevice& tuner,
                                                const StateReaderPtr& reader, const QString& id,
                                                Tries tries) {
    QPointer<const QObject> stop(tries.stopWith);
    const bool guarded = tries.stopWith != nullptr;
    RetryPlan<List> plan;
    plan.maxAttempts = std::max(1, tries.maxTries);
    plan.attempt = [tuner, reader, id, stop, guarded](int) {
        if (guarded && !stop) return makeReadyFuture<List>(std::nullopt);
        return updateList(tuner, reader, id);
    };
    plan.isFinal = [](const Future<List>& f, int) { return f.hasValue() && f.value().has_value(); };
    plan.beforeNext = [stop, guarded, delay = tries.delay, wait = std::move(tries.wait)](
                          const Future<List>&, int next) {
        Logger::e(QStringLiteral("list is null: retry(%1)").arg(next - 1), kRemote);
        if (guarded && !stop) return makeReadyFuture(false);
        if (wait) return wait(delay, guarded ? stop.data() : nullptr);
        return waitUnlessGone(delay, guarded ? stop.data() : nullptr);
    };
    return retry(std::move(plan)).then([](const List& list) {
        if (!list) Logger::e(QStringLiteral("can not update pairing info (retry out)"), kRemote);
        return list;
    });
}

Future<bool> RemoteSetting::unregist(QWidget* context, std::function<bool()> shown,
                                     const StateReaderPtr& reader, const DiscoveredDevice& tuner,
                                     const QString& uuid, bool self) {
    using Reply = dovur::v1::UnregisterRemotePlayClientResponse;
    enum class Outcome { cancelled, removed, refused };
    struct Run {
        Outcome outcome = Outcome::cancelled;
        bool sending = false;
    };
    auto run = std::make_shared<Run>();
    QPointer<QWidget> page(context);
    auto stillShown = [page, shown] { return page && (!shown || shown()); };
    const QString address = krWebUrl(tuner.address.toString());
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    // The dialog stays while the tuner is asked; a second press sends nothing more.
    o.onPressedWithCtx = [run, reader, address, uuid, stillShown](ui::DialogOverlay* dialog) {
        if (run->sending) return;
        run->sending = true;
        QPointer<ui::DialogOverlay> d(dialog);
        callUnregisterRemotePlayClient(address, reader, uuid)
            .then([run, d](const Reply& r) {
                if (r.resultcode() == 0) {
                    run->outcome = Outcome::removed;
                } else {
                    run->outcome = Outcome::refused;
                    Logger::e(
                        QStringLiteral("unregistration refused: result %1").arg(r.resultcode()),
                        kRemote);
                }
                if (d) d->close();
            })
            .onError([run, d](std::exception_ptr) {
                run->outcome = Outcome::refused;
                if (d) d->close();
            });
    };
    auto* none = new QWidget;
    none->setFixedHeight(0);
    return ui::dialogMessage4(context, none, QStringLiteral("解除する"),
                              QStringLiteral("この端末を解除します。よろしいですか？"), o)
        .then([run, page, stillShown, self]() -> Future<bool> {
            const bool removed = run->outcome == Outcome::removed;
            if (run->outcome == Outcome::cancelled || !stillShown())
                return makeReadyFuture(removed);
            if (removed) {
                ui::DialogMessage1TextOptions ok;
                ok.closeButtonLabel = QStringLiteral("OK");
                return ui::dialogMessage1Text(
                           page.data(),
                           self ? QStringLiteral("宅外からテレビを見たり、クラウドストレージの録"
                                                 "画番組を見れなくなります。")
                                : QString(),
                           QStringLiteral("登録を解除しました"), ok)
                    .then([] { return true; });
            }
            ui::DialogMessage1TextOptions failed;
            failed.buttonState = ui::CommonButtonState::alert;
            return ui::dialogMessage1Text(
                       page.data(), QStringLiteral("しばらく待ってからもう一度お試しください"),
                       QStringLiteral("登録を解除できませんでした"), failed)
                .then([] { return false; });
        });
}

std::chrono::seconds RemoteSetting::remainingTime(const QDateTime& expiry, const QDateTime& now) {
    if (!expiry.isValid() || !now.isValid()) return std::chrono::seconds(0);
    return std::chrono::seconds(now.secsTo(expiry));
}

QString RemoteSetting::expireDay(std::chrono::seconds remaining, const QDateTime& expiry,
                                 bool simple) {
    if (!expiry.isValid()) return QStringLiteral("未登録");
    const QString date =
        KorvaneConverter::toJapanWallClock(expiry).toString(QStringLiteral("yyyy/MM/dd"));
    const QString prefix = simple ? QString() : QStringLiteral("有効期限：");
    const qint64 s = remaining.count();
    if (s < 0) return QStringLiteral("期限切れ：") + date;
    if (s < kDay) return prefix + QStringLiteral("残り%1時間").arg(s / kHour);
    if (s < kColouredDays * kDay) return prefix + QStringLiteral("残り%1日").arg(s / kDay);
    return date + QStringLiteral(" まで");
}

std::optional<QColor> RemoteSetting::expireColor(std::chrono::seconds remaining,
                                                 const QDateTime& expiry, const ThemeData& theme) {
    const qint64 s = remaining.count();
    if (expiry.isValid() && s >= 0 && s < kColouredDays * kDay) return theme.colorScheme.error;
    return std::nullopt;
}

}  // namespace korvane

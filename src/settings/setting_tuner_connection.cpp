#include "settings/setting_tuner_connection.h"

#include "app/app_reset.h"
#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "app/wizard_window_size.h"
#include "connection/connection_providers.h"
#include "connection/discover_device.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "setup/setup_openers.h"
#include "setup/setup_page.h"
#include "setup/setup_select_connection_way.h"
#include "setup/setup_tv_begin.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingTunerConnection");
const QString kPairAnother = QStringLiteral("別のチューナーをペアリング");
const QColor kText = ui::argb(0xFFECEDEE);
const QColor kGrey = ui::argb(0xFFA2A4AA);

// The firmware notice: its text in a rounded frame.
class NoticeBox final : public QWidget {
  public:
    NoticeBox(const QString& text, QWidget* parent) : QWidget(parent) {
        _layout = new QVBoxLayout(this);
        _view = new ui::TextView(text, {}, this);
        _view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _view->setObjectName(QStringLiteral("firmwareNoticeText"));
        _layout->addWidget(_view);
    }
    void setRatio(double r) {
        const int pad = qRound(16 * r);
        _layout->setContentsMargins(pad, pad, pad, pad);
        ui::TextLook look;
        look.color = kText;
        look.lineHeight = 1.5;
        look.font =
            ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, ui::isTv() ? 20 * r : 13, 500);
        _view->setLook(look);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::argb(0xFFFF5662), 1));
        p.setBrush(ui::argb(0x33FF5662));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

  private:
    QVBoxLayout* _layout = nullptr;
    ui::TextView* _view = nullptr;
};

QString devicesText(const QList<DiscoveredDevice>& devices) {
    QStringList out;
    for (const DiscoveredDevice& d : devices) out.append(d.describe());
    return QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QStringList SettingTunerConnection::devSerials(const QString& serialText) {
    return serialText.split(QLatin1Char('_'));
}

bool SettingTunerConnection::isAnotherTuner(const DiscoveredDevice& saved, const QString& uuid,
                                            const QString& serialText) {
    if (saved.uuid.isEmpty() || devSerials(saved.deviceSerial).size() < 2) return false;
    // The whole identity: two tuners of one model can share a serial number part.
    return saved.uuid != uuid || saved.deviceSerial != serialText;
}

SettingTunerConnection::SettingTunerConnection(SettingsEnvPtr env, KrConnectionState state,
                                               bool newFirmware, bool inPinP, QWidget* parent)
    : ui::SettingPageBase(QString(), parent),
      _env(std::move(env)),
      _scope(*_env->scope),
      _state(state),
      _newFirmware(newFirmware),
      _inPinP(inPinP) {
    setObjectName(QStringLiteral("SettingTunerConnection"));
    setTvTopGap(true);
    _build();
    _setData();
    _scope.read(krConnectionStateProvider).listen(this, [this](KrConnectionState s) {
        _state = s;
        _refresh();
    });
    _scope.read(connectedDevicesProvider).listen(this, [this](const QList<DiscoveredDevice>&) {
        _setData();
    });
    _scope.read(outsideConnectProvider).listen(this, [this](bool) { _refresh(); });
    QPointer<SettingTunerConnection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->_setData();
        },
        Qt::QueuedConnection);
}

void SettingTunerConnection::_build() {
    const bool tv = ui::isTv();
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    QPointer<SettingTunerConnection> self(this);
    const SettingsEnvPtr env = _env;

    // The texts, margins, gaps and the picture follow the page's scale.
    enum class Look { heading, name, small, text };
    auto styled = [this, tv](ui::TextView* view, Look kind) {
        followRatio([view, kind, tv](double r) {
            const TextStyle& base = ui::themeOf(view).textTheme.bodyMedium;
            ui::TextLook look;
            look.color = kind == Look::small ? kGrey : kText;
            switch (kind) {
                case Look::heading:
                    look.lineHeight = 1.4;
                    look.font = ui::styleFont(base, tv ? 26 * r : 18, 600);
                    break;
                case Look::name:
                    look.lineHeight = 1.4;
                    look.font = ui::styleFont(base, tv ? 24 * r : 16, 600);
                    break;
                case Look::small:
                case Look::text:
                    look.lineHeight = 1.5;
                    look.font = ui::styleFont(base, tv ? 20 * r : 12, 400);
                    break;
            }
            view->setLook(look);
        });
    };
    auto column = [this, tv](QWidget* top) {
        auto* col = new QVBoxLayout(top);
        col->setSpacing(0);
        followRatio([col, tv](double r) {
            const int pad = qRound((tv ? 32 : 16) * r);
            col->setContentsMargins(pad, 0, pad, 0);
        });
        return col;
    };
    auto gap = [this](QVBoxLayout* col, int h) {
        auto* space = new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
        col->addSpacerItem(space);
        followRatio([col, space, h](double r) {
            space->changeSize(0, qRound(h * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
            col->invalidate();
        });
    };

    // With a tuner.
    {
        auto* list = new ui::SettingList;
        _tunerBody = list;
        auto* top = list->add(new QWidget);
        QVBoxLayout* col = column(top);
        auto* title = new ui::TextView(QStringLiteral("ご利用中のチューナー"), {}, top);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        styled(title, Look::heading);
        col->addWidget(title);
        gap(col, 24);
        QWidget* picture = setup::assetImage(QStringLiteral("images/korvane.png"), {200, 88}, top);
        followRatio(
            [picture](double r) { picture->setFixedSize(qRound(200 * r), qRound(88 * r)); });
        col->addWidget(picture, 0, Qt::AlignHCenter);
        gap(col, 16);
        auto* device = new ui::TextView(QStringLiteral("Tarviko"), {}, top);
        device->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        styled(device, Look::name);
        col->addWidget(device);
        gap(col, 8);
        _tile = new ui::TextView(QString(), {}, top);
        _tile->setObjectName(QStringLiteral("tunerTile"));
        _tile->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        styled(_tile, Look::small);
        col->addWidget(_tile);
        gap(col, 24);
        auto* notice = new NoticeBox(
            QStringLiteral(
                "最新のファームウェアがあります。\n宅内で接続してアプリを再起動してください。"),
            top);
        followRatio([notice](double r) { notice->setRatio(r); });
        _firmware = notice;
        _firmware->setObjectName(QStringLiteral("firmwareNotice"));
        col->addWidget(_firmware);
        gap(col, 24);

        ui::SettingNextView next;
        next.pageBuilder = [self]() -> QWidget* { return self ? self->_setupPage() : nullptr; };
        next.routeSettings = RouteSettings{};
        next.beforeOpen = [self] {
            if (self) self->_beforePairing();
        };
        next.onReturn = [self] {
            if (self) self->_afterPairing();
        };
        ui::SettingRowOptions o;
        o.autoFocus = tv;
        _pairAnother = list->add(new ui::SettingNextViewButton(kPairAnother, next, o));
        _pairAnother->setObjectName(QStringLiteral("pairAnotherRow"));
        list->addStretch();
        stack->addWidget(list);
    }
    // Without a tuner.
    {
        auto* list = new ui::SettingList;
        _tunerlessBody = list;
        auto* top = list->add(new QWidget);
        QVBoxLayout* col = column(top);
        auto* title = new ui::TextView(
            QStringLiteral("テレビを楽しみながら\nポイントもたまる新体験"), {}, top);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        styled(title, Look::heading);
        col->addWidget(title);
        gap(col, 16);
        auto* invitation = new ui::TextView(
            QStringLiteral("Zel（サイト）にチューナーを登録すると、\nテレビを楽しみながらポイントも"
                           "ためられるようになります。\n\n視聴やいいねを通じて、毎日のテレビ時間が"
                           "ちょっとおトクに。\nチューナーを登録して、あなたのテレビ習慣にプラスαを"
                           "。"),
            {}, top);
        invitation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        styled(invitation, Look::text);
        col->addWidget(invitation);
        gap(col, 24);
        _about = ui::commonButtonMini1(top, QStringLiteral("チューナーについて"), [self, env] {
            if (self && self->isMounted())
                (void)ui::showWebDialog(self, env->addresses.productsCompatibleUrl,
                                        ui::LaunchMode::externalApplication);
        });
        _about->setObjectName(QStringLiteral("aboutTunersButton"));
        // Its size follows the window's scale too.
        QPointer<QWidget> about(_about);
        followRatio([about](double) {
            if (about) about->updateGeometry();
        });
        col->addWidget(_about, 0, Qt::AlignHCenter);
        gap(col, 32);

        ui::SettingNextView next;
        next.pageBuilder = [self]() -> QWidget* { return self ? self->_setupPage() : nullptr; };
        next.routeSettings = RouteSettings{};
        next.onReturn = [self] {
            if (self) self->_afterFirstPairing();
        };
        ui::SettingRowOptions o;
        o.autoFocus = tv;
        _pairFirst = list->add(
            new ui::SettingNextViewButton(QStringLiteral("チューナーをペアリング"), next, o));
        _pairFirst->setObjectName(QStringLiteral("pairFirstRow"));
        list->addStretch();
        stack->addWidget(list);
    }
    setBody(body);
}

QString SettingTunerConnection::tileText() const {
    return _model + QStringLiteral(" | ") + _serial + QLatin1Char('\n') + _address;
}

ui::SettingNextViewButton* SettingTunerConnection::pairingRow() const {
    return showsTunerless() ? _pairFirst : _pairAnother;
}

bool SettingTunerConnection::showsTunerless() const {
    return _state == KrConnectionState::tunerless;
}

void SettingTunerConnection::_setData() {
    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    std::optional<DiscoveredDevice> tuner;
    bool connected = false;
    if (!devices.isEmpty()) {
        tuner = devices.front();
        connected = _state != KrConnectionState::offline;
    } else if (_state != KrConnectionState::tunerless) {
        tuner = DeviceScanController::getSavedDevice();
    }
    if (tuner) {
        const QStringList parts = devSerials(tuner->deviceSerial);
        // The last tuner whose text has both parts stays shown.
        if (parts.size() >= 2) {
            _model = parts.at(0);
            _serial = parts.at(1);
            _uuid = tuner->uuid;
            _serialText = tuner->deviceSerial;
        }
        _address = connected && !tuner->address.isNull() ? tuner->address.toString() : QString();
    }
    _refresh();
}

void SettingTunerConnection::_refresh() {
    const bool tunerless = showsTunerless();
    _tunerBody->setVisible(!tunerless);
    _tunerlessBody->setVisible(tunerless);
    _tile->setText(tileText());
    _firmware->setVisible(_newFirmware);
    const bool blocked = _state == KrConnectionState::connectOutside ||
                         _state == KrConnectionState::connectOutsideOnLan ||
                         _state == KrConnectionState::offline || _inPinP;
    _pairAnother->setRowEnabled(!blocked);
}

QWidget* SettingTunerConnection::_setupPage() const {
    const setup::SetupEnvPtr setupEnv = _env->setupEnv();
    if (ui::isTv()) return setup::SetupPage::routed(new setup::SetupTvBegin(setupEnv));
    return setup::SetupPage::routed(new setup::SetupSelectConnectionWay(setupEnv));
}

void SettingTunerConnection::_beforePairing() {
    Logger::trace(QStringLiteral("[kr][DiscoverDevice][diag] \"%1\" pressed. currentState=%2 "
                                 "outsideConnect=%3 connectedDevices=%4")
                      .arg(kPairAnother, toString(_state),
                           _scope.read(outsideConnectProvider).value() ? QStringLiteral("true")
                                                                       : QStringLiteral("false"),
                           devicesText(_scope.read(connectedDevicesProvider).value())),
                  kCategory);
    // The setup asks for a larger window; it opens at once, without waiting for it.
    (void)fitWindowToWizard(_env->window, true);
}

void SettingTunerConnection::_afterPairing() {
    restoreUsualMinimumSize(_env->window);
    const DiscoveredDevice saved = DeviceScanController::getSavedDevice();
    if (!isAnotherTuner(saved, _uuid, _serialText)) {
        _connectAgain();
        return;
    }
    Logger::trace(QStringLiteral("another tuner was set up (%1); the old one's data goes")
                      .arg(saved.describe()),
                  kCategory);
    _scope.read(deviceActionProvider).set(OneShotAction::end);
    // The old tuner's pollers may still write until the home view has dropped it.
    auto done = std::make_shared<bool>(false);
    QPointer<SettingTunerConnection> self(this);
    auto proceed = [self, done] {
        if (*done || !self) return;
        *done = true;
        self->_wipeAndConnect();
    };
    auto& devices = _scope.read(connectedDevicesProvider);
    if (devices.value().isEmpty()) {
        QMetaObject::invokeMethod(this, proceed, Qt::QueuedConnection);
        return;
    }
    auto* watch = new QObject(this);
    devices.listen(watch, [watch, proceed](const QList<DiscoveredDevice>& now) {
        if (!now.isEmpty()) return;
        watch->deleteLater();
        proceed();
    });
    _env->after(_env->timings.dropWait, watch, [watch, proceed] {
        Logger::e(QStringLiteral("the old tuner was not dropped in time; wiping all the same"),
                  kCategory);
        watch->deleteLater();
        proceed();
    });
}

void SettingTunerConnection::_wipeAndConnect() {
    try {
        AppReset::logicalWipeDb();
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("the database was not emptied: %1").arg(QString::fromUtf8(e.what())),
            kCategory);
    }
    try {
        AppReset::logicalWipeCache();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("the cache was not emptied: %1").arg(QString::fromUtf8(e.what())),
                  kCategory);
    }
    _connectAgain();
}

void SettingTunerConnection::_connectAgain() {
    _scope.read(deviceActionProvider).set(OneShotAction::start);
    ++_setupReturns;
}

void SettingTunerConnection::_afterFirstPairing() {
    const DiscoveredDevice saved = DeviceScanController::getSavedDevice();
    ++_setupReturns;
    if (saved.uuid.isEmpty()) return;
    if (_scope.read(krConnectionStateProvider).value() == KrConnectionState::tunerless) {
        _scope.read(krConnectionStateProvider).set(KrConnectionState::standby);
        _scope.read(deviceActionProvider).set(OneShotAction::start);
    }
    ui::popIfCurrent(this);
}

}  // namespace korvane::settings

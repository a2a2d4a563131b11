/*
 * Shows one registered device and asks the tuner to remove it when its single row is pressed. The
 * press goes through _unregister, which allows one request at a time and hands the work to
 * RemoteSetting::unregist. The page closes only when that reports a removal; otherwise it stays
 * open and the row can be pressed again.
 */
#include "settings/tuner_remote_expiring.h"

#include "connection/remote_setting.h"
#include "settings/next_view_button.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/ui_env.h"

#include <QPointer>

namespace korvane::settings {

QString TunerRemoteExpiring::titleFor(const PairngDevice& device, std::chrono::seconds remaining) {
    return device.deviceName + QStringLiteral("  ") +
           RemoteSetting::expireDay(remaining, device.expiredTime);
}

// The title is built from device before device is moved into _device: the base class is
// initialised ahead of the members, so the name is still there to read.
TunerRemoteExpiring::TunerRemoteExpiring(SettingsEnvPtr env, DiscoveredDevice tuner,
                                         PairngDevice device, bool self,
                                         std::chrono::seconds remaining, QWidget* parent)
    : TunerSettingBase(std::move(env), titleFor(device, remaining), parent),
      _tuner(std::move(tuner)),
      _device(std::move(device)),
      _self(self) {
    setObjectName(QStringLiteral("TunerRemoteExpiring"));
    auto* list = new ui::SettingList;
    setBody(list);
    QPointer<TunerRemoteExpiring> page(this);
    ui::SettingNextView next;
    next.onTap = [page] {
        if (page) page->_unregister();
    };
    NextViewButton::Options o;
    o.autoFocus = ui::isTv();
    _row =
        list->add(new NextViewButton(QStringLiteral("端末の登録を解除する"), std::move(next), o));
    _row->setObjectName(QStringLiteral("unregisterRow"));
    list->addStretch();
}

void TunerRemoteExpiring::_unregister() {
    // _busy drops a second press while a removal is running.
    if (!isShown() || _busy) return;
    _busy = true;
    QPointer<TunerRemoteExpiring> page(this);
    RemoteSetting::unregist(
        this, [page] { return page && page->isShown(); }, reader(), _tuner, _device.uuid, _self)
        .then(this, [page](bool removed) {
            // Cleared for either result, so that a removal that did not happen can be tried again.
            page->_busy = false;
            if (removed && page->isShown()) ui::popIfCurrent(page);
        });
}

}  // namespace korvane::settings

/*
 * Builds a list page with three rows, each leading to a further page through a builder that
 * captures copies of the environment, and of the device where needed, rather than this page. The
 * restricted flag is fixed at construction and decides whether the third row can be used. The rows
 * are kept in an array that callers read by enum value.
 */
#include "settings/tuner_message_setting.h"

#include "settings/cs_board_setting.h"
#include "settings/emm_mail_setting.h"
#include "settings/next_view_button.h"
#include "settings/receiver_message_setting.h"
#include "ui/setting_list.h"
#include "ui/ui_env.h"

namespace korvane::settings {

TunerMessageSetting::TunerMessageSetting(SettingsEnvPtr env, DiscoveredDevice tuner,
                                         bool restricted, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("お知らせ"), parent),
      _tuner(std::move(tuner)),
      _restricted(restricted) {
    setObjectName(QStringLiteral("TunerMessageSetting"));
    auto* list = new ui::SettingList;
    setBody(list);
    // The parameter env has been moved into the base class by now, so the environment is read back
    // through the member function.
    const SettingsEnvPtr e = this->env();
    const DiscoveredDevice device = _tuner;
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new EmmMailSetting(e, device); };
        NextViewButton::Options o;
        o.autoFocus = ui::isTv();
        _rows[0] = list->add(new NextViewButton(QStringLiteral("放送局からのお知らせ"), next, o));
    }
    {
        ui::SettingNextView next;
        next.pageBuilder = [e, device] { return new ReceiverMessageSetting(e, device); };
        _rows[1] = list->add(new NextViewButton(QStringLiteral("受信機のメッセージ"), next));
    }
    {
        ui::SettingNextView next;
        // When restricted, the row gets no builder and is also disabled below.
        if (!restricted) next.pageBuilder = [e] { return new CSBoardSetting(e); };
        NextViewButton::Options o;
        o.enabled = !restricted;
        _rows[2] = list->add(new NextViewButton(QStringLiteral("CSボード"), next, o));
    }
    list->addStretch();
}

// The enum value is the array index, so Row must keep the order in which the constructor fills
// _rows: csBoard is 2 and gives _rows[2].
NextViewButton* TunerMessageSetting::row(Row which) const { return _rows[static_cast<int>(which)]; }

}  // namespace korvane::settings

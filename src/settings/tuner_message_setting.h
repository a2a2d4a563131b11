#pragma once

// The tuner's notices ("お知らせ"): the broadcasters' mails, the receiver's messages and the
// CS board. While the tuner records or a video plays in the mini player the hub is
// restricted: the CS board stays closed.

#include "core/discovered_device.h"
#include "settings/tuner_setting_base.h"

namespace korvane::settings {

class NextViewButton;

class TunerMessageSetting final : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerMessageSetting(SettingsEnvPtr env, DiscoveredDevice tuner, bool restricted,
                        QWidget* parent = nullptr);

    enum class Row { emmMail, receiverMessage, csBoard };
    [[nodiscard]] NextViewButton* row(Row which) const;
    [[nodiscard]] bool restricted() const { return _restricted; }

  private:
    DiscoveredDevice _tuner;
    bool _restricted;
    NextViewButton* _rows[3] = {};
};

}  // namespace korvane::settings

#pragma once

// The broadcasters' mails of the conditional-access system ("放送局からのお知らせ"). They
// load after the first frame and again after a row has marked its message read.

#include "settings/tuner_message_list.h"

namespace korvane::settings {

class EmmMailSetting final : public TunerMessageList {
    Q_OBJECT
  public:
    EmmMailSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    // The last reply, once one came.
    [[nodiscard]] const std::optional<dovur::v1::CdsGetEmmMailProperty>& reply() const {
        return _reply;
    }
    void update();

  private:
    std::optional<dovur::v1::CdsGetEmmMailProperty> _reply;
};

}  // namespace korvane::settings

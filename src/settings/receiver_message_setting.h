#pragma once

// The receiver's own messages ("受信機のメッセージ"). They load after the first frame and
// again after a row has marked its message read.

#include "settings/tuner_message_list.h"

namespace korvane::settings {

class ReceiverMessageSetting final : public TunerMessageList {
    Q_OBJECT
  public:
    ReceiverMessageSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    // The last reply, once one came.
    [[nodiscard]] const std::optional<dovur::v1::CdsGetReceiverMessageProperty>& reply() const {
        return _reply;
    }
    void update();

  private:
    std::optional<dovur::v1::CdsGetReceiverMessageProperty> _reply;
};

}  // namespace korvane::settings

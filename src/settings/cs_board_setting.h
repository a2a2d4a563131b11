#pragma once

// The CS board ("CSボード"): the tuner has no source for it, so the page never calls the
// tuner and always shows its empty line.

#include "settings/tuner_message_list.h"

namespace korvane::settings {

class CSBoardSetting final : public TunerMessageList {
    Q_OBJECT
  public:
    explicit CSBoardSetting(SettingsEnvPtr env, QWidget* parent = nullptr);
};

}  // namespace korvane::settings

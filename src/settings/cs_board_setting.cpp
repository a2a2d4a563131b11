/*
 * Sets up the shared message list with std::nullopt for its source, plus the title and the
 * empty-list text.
 */
#include "settings/cs_board_setting.h"

namespace korvane::settings {

CSBoardSetting::CSBoardSetting(SettingsEnvPtr env, QWidget* parent)
    : TunerMessageList(std::move(env), std::nullopt, QStringLiteral("CSボード"),
                       QStringLiteral("CSボードからのお知らせはありません"), parent) {
    setObjectName(QStringLiteral("CSBoardSetting"));
}

}  // namespace korvane::settings

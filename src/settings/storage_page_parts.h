#pragma once

// The pieces the recording-storage pages share: the text looks, a scrolling body, the
// section label, the invitation shown where no storage is there, and an error's text for
// the log.

#include "ui/text_view.h"

#include <QFont>
#include <QString>

#include <exception>

class QScrollArea;
class QWidget;

namespace korvane::ui {
class SettingPageBase;
}

namespace korvane::settings {

inline const QColor kStorageTextColor{0xEC, 0xED, 0xEE};
inline const QColor kStorageNoteColor{0xA2, 0xA4, 0xAA};
// The tag the cloud pages' error lines begin with.
inline const QString kCloudSettingTag = QStringLiteral("[{CloudSetting}]");

[[nodiscard]] ui::TextLook storageTextLook(double px, QFont::Weight weight, const QColor& color);
// A frameless scroll area over `content` that lets the page's background show.
[[nodiscard]] QScrollArea* storageScrollArea(QWidget* content);
// A small grey section label of the settings lists.
[[nodiscard]] QWidget* settingSectionLabel(const QString& text);
// "ストレージを接続して、録画をはじめよう" and its text.
[[nodiscard]] QWidget* noStorageInvitation();
// On the TV edition the texts follow the page's ratio: each keeps the size it was made with
// (for a 1920-wide screen) times the ratio, now and whenever the ratio changes. Pages whose
// body is rebuilt call applyStorageTextScale after each rebuild.
void followStorageTextScale(ui::SettingPageBase* page);
void applyStorageTextScale(QWidget* root, double ratio);
// The error's own text (never a request's ids: the clients leave them out).
[[nodiscard]] QString errorText(const std::exception_ptr& e);

}  // namespace korvane::settings

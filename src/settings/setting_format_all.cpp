#include "settings/setting_format_all.h"

#include "core/logger.h"
#include "core/providers.h"
#include "settings/storage_page_parts.h"
#include "tuner/grpc_request.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingFormatAll");

}  // namespace

SettingFormatAll::SettingFormatAll(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("ハードディスクの初期化"), parent),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("SettingFormatAll"));
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    const bool tv = ui::isTv();
    v->setContentsMargins(tv ? 32 : 16, 16, tv ? 32 : 16, 24);
    v->setSpacing(tv ? 24 : 16);
    v->addWidget(new ui::TextView(QStringLiteral("録画番組をすべて削除します"),
                                  storageTextLook(tv ? 40 : 18, QFont::Bold, kStorageTextColor)));
    const ui::TextLook text = storageTextLook(tv ? 28 : 14, QFont::Normal, kStorageNoteColor);
    v->addWidget(new ui::TextView(
        QStringLiteral("内蔵および外付けハードディスクに保存された録画番組をすべて削除し、初期化し"
                       "ます。\n\n初期化すると、接続中のハードディスク内のデータはすべて消去され、"
                       "復元することはできません。"),
        text));
    QPointer<SettingFormatAll> self(this);
    ui::SizedCommonButtonOptions o;
    o.state = ui::CommonButtonState::alert;
    o.autoFocus = tv;
    _button = ui::sizedCommonButton(
        box, QStringLiteral("初期化する"),
        [self] {
            if (self) self->start();
        },
        o);
    _button->setObjectName(QStringLiteral("formatAllButton"));
    v->addWidget(_button, 0, Qt::AlignHCenter);
    v->addStretch();
    setBody(box);
    followStorageTextScale(this);
}

void SettingFormatAll::start() {
    if (!isShown()) return;
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        if (dialog) dialog->close();
    };
    QPointer<SettingFormatAll> self(this);
    ui::dialogMessage4(this, nullptr, QStringLiteral("初期化する"),
                       QStringLiteral("ハードディスクを初期化します。\nよろしいですか？"), o)
        .then(this,
              [self, confirmed] {
                  if (!*confirmed || !self->isShown()) return;
                  (void)self->formatAllDrive();
              })
        .onError([](std::exception_ptr) {});
}

Future<FormatAllOutcome> SettingFormatAll::formatAllDrive() {
    QPointer<SettingFormatAll> self(this);
    return ui::showLoadingDialog<FormatAllOutcome>(
               this,
               [self]() -> Future<FormatAllOutcome> {
                   if (!self) return makeReadyFuture(FormatAllOutcome{});
                   return self->_task();
               },
               QStringLiteral("削除しています"))
        .onError([](std::exception_ptr) { return FormatAllOutcome{}; })
        .then(this, [self](const FormatAllOutcome& outcome) {
            if (self->isShown()) ui::dialogMessage1Text(self, outcome.details, outcome.title());
            return outcome;
        });
}

Future<FormatAllOutcome> SettingFormatAll::_task() {
    const QString url = krWebUrl(_tuner.address.toString());
    const StateReaderPtr ref = reader();
    QPointer<SettingFormatAll> self(this);
    struct Codes {
        bool internalReady = false;
        bool externalReady = false;
        std::optional<std::uint32_t> internal;
        std::optional<std::uint32_t> external;
    };
    auto codes = std::make_shared<Codes>();
    return callCdsGetTunerInfoProperty(url, ref, uiContext())
        .then(this,
              [codes, url, ref](const dovur::v1::CdsGetTunerInfoProperty& info) {
                  // An unreadable list, or one without both disks, formats nothing.
                  const auto& states = info.property().krstoragestate();
                  if (info.resultcode() == 0 && states.size() >= 2) {
                      codes->internalReady =
                          states.Get(0) == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
                      codes->externalReady =
                          states.Get(1) == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
                  } else {
                      Logger::e(QStringLiteral("drive states unreadable: code %1, %2 entries")
                                    .arg(info.resultcode())
                                    .arg(states.size()),
                                kCategory);
                  }
                  if (!codes->internalReady) return makeReadyFuture();
                  return callXKrcX_FormatDrive(url, ref, UiContext(), QStringLiteral("1"))
                      .then([codes](const dovur::v1::XKrcX_FormatDrive& r) {
                          codes->internal = r.resultcode();
                      });
              })
        .then(this,
              [codes, url, ref] {
                  if (!codes->externalReady) return makeReadyFuture();
                  return callXKrcX_FormatDrive(url, ref, UiContext(), QStringLiteral("2"))
                      .then([codes](const dovur::v1::XKrcX_FormatDrive& r) {
                          codes->external = r.resultcode();
                      });
              })
        .then(this, [codes] { return formatAllOutcome(codes->internal, codes->external); });
}

}  // namespace korvane::settings

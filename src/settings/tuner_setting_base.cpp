/*
 * Sets up what the tuner's pages share: the header sizes, a toast sink and a state reader bound to
 * the page's lifetime, and a way to start work one event loop turn after construction.
 */
#include "settings/tuner_setting_base.h"

#include "connection/page_toast_sink.h"
#include "tuner/provider_state_reader.h"

#include <QPointer>
#include <QTimer>

namespace korvane::settings {

TunerSettingBase::TunerSettingBase(SettingsEnvPtr env, const QString& title, QWidget* parent)
    : ui::SettingPageBase(title, parent),
      _env(std::move(env)),
      _toasts(std::make_unique<PageToastSink>(this)) {
    HeaderMetrics metrics;
    metrics.titlePx = 16;
    metrics.tvTitlePx = 26;
    metrics.gap = 24;
    metrics.tvGap = 40;
    setHeaderMetrics(metrics);
    // The reader is shared and can outlive the page, so its check goes through a weak pointer and
    // turns false afterwards.
    QPointer<TunerSettingBase> self(this);
    _reader = std::make_shared<ProviderStateReader>(
        *_env->scope, [self] { return self && self->isMounted(); }, _toasts.get());
}

TunerSettingBase::~TunerSettingBase() = default;

Future<bool> TunerSettingBase::onBackPressed() { return makeReadyFuture(true); }

void TunerSettingBase::afterFirstFrame(std::function<void()> fn) {
    QPointer<TunerSettingBase> self(this);
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (self) fn();
    });
}

}  // namespace korvane::settings

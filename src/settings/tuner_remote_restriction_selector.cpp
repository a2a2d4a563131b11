/*
 * Offers the two states of the tuner's remote function and carries out a change through dialogs.
 * _choose filters the press, then runs either _denyRemote or _grantRemote as one chain of futures,
 * with _busy set from start to end. However the chain ends, the state is read again from the
 * tuner, so the check marks come from its answer and not from the press. The callbacks hold the
 * page through a QPointer and test isShown after each wait, since the page can leave while a
 * dialog or a call is open.
 */
#include "settings/tuner_remote_restriction_selector.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/providers.h"
#include "settings/tuner_remote_restriction.h"
#include "settings/tuner_remote_setting.h"
#include "settings/tuner_setting.h"
#include "tuner/grpc_request.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

using SetReply = dovur::v1::SetRemoteFunctionOffResponse;

// A dialog's content with 24 above and below, centred.
QWidget* content(const QString& text) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 24, 0, 24);
    auto* view = new ui::TextView(text, ui::textStyleInDialogMessage(defaultTheme()));
    view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(view);
    return box;
}

// The reply's result code; a failed call counts as refused.
Future<bool> setRemoteFunctionOff(const DiscoveredDevice& tuner, const StateReaderPtr& reader,
                                  bool off) {
    // Turns a call that can fail into a plain yes or no: true only for result code 0, false for
    // another code or an exception. The callers therefore need one failure branch.
    return callSetRemoteFunctionOff(krWebUrlWithPort(tuner), reader, off)
        .then([](const SetReply& r) { return r.resultcode() == 0; })
        .onError([](std::exception_ptr) { return false; });
}

}  // namespace

TunerRemoteRestrictionSelector::TunerRemoteRestrictionSelector(SettingsEnvPtr env,
                                                               DiscoveredDevice tuner,
                                                               bool remoteOn, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("チューナーのリモート機能を停止"), parent),
      _tuner(std::move(tuner)),
      _remoteOn(remoteOn) {
    setObjectName(QStringLiteral("TunerRemoteRestrictionSelector"));
    auto* list = new ui::SettingList;
    setBody(list);
    QPointer<TunerRemoteRestrictionSelector> self(this);
    // Makes one choice row; stop is the value its press passes to _choose. No check mark is given
    // here, since _refresh sets both once the two rows exist.
    auto row = [&](const QString& label, bool stop) {
        ui::SettingCheck check;
        check.available = true;
        check.onTap = [self, stop] {
            if (self) self->_choose(stop);
        };
        ui::SettingRowOptions o;
        o.bottomBorder = true;
        o.filledBackground = true;
        return list->add(new ui::SettingCheckButton(label, check, o));
    };
    _keep = row(QStringLiteral("無効"), false);
    _keep->setObjectName(QStringLiteral("keepRow"));
    _stop = row(QStringLiteral("有効"), true);
    _stop->setObjectName(QStringLiteral("stopRow"));
    list->addStretch();
    // Needs _keep and _stop, so it comes after both rows are made.
    _refresh();
    if (ui::isTv()) {
        afterFirstFrame([this] {
            // Starts the remote on the choice that matches the current state. The lookup waits for
            // the first frame, as a row is not visible before then.
            ui::SettingCheckButton* checked = _remoteOn ? _keep : _stop;
            if (checked->isVisible()) checked->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Reads the state from the tuner and redraws. A page that is not shown starts no read, and one
// that leaves during the read keeps the new value without redrawing.
void TunerRemoteRestrictionSelector::update() {
    if (!isShown()) return;
    QPointer<TunerRemoteRestrictionSelector> self(this);
    readRemoteFunctionOn(_tuner, reader()).then(this, [self](bool on) {
        self->_remoteOn = on;
        ++self->_loads;
        if (self->isShown()) self->_refresh();
    });
}

// A press counts only if it changes the state. With the function on (_remoteOn true), stop = true
// goes ahead and stop = false returns; with it off, stop = false goes ahead and stop = true
// returns.
void TunerRemoteRestrictionSelector::_choose(bool stop) {
    if (!isShown() || _busy) return;
    // The checked choice sends nothing.
    if (stop != _remoteOn) return;
    // Set before the chain starts and held through its dialogs, so a further press cannot begin a
    // second change.
    _busy = true;
    QPointer<TunerRemoteRestrictionSelector> self(this);
    (stop ? _denyRemote() : _grantRemote()).whenDone(this, [self](const Future<void>&) {
        // whenDone runs for success and failure alike, so the flag cannot stay set after a failed
        // step. The read that follows shows what the tuner now reports, also after a cancelled or
        // refused change.
        self->_busy = false;
        self->update();
    });
}

// Runs in order: confirmation, the call under a loading dialog, then a notice of the result.
// Failures and a cancelled confirmation end in the handler at the bottom, so the returned future
// completes normally.
Future<void> TunerRemoteRestrictionSelector::_denyRemote() {
    // The dialog's future carries no answer, so the button records it here. It is shared because
    // the button's callback and the next step both outlive this function's local variables.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    o.msgWidgetPadding = QMargins(12, 0, 12, 0);
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        // Closing the dialog completes its future and lets the chain go on; the flag has to be set
        // before that.
        if (dialog) dialog->close();
    };
    QPointer<TunerRemoteRestrictionSelector> self(this);
    return ui::dialogMessage4(this,
                              content(QStringLiteral(
                                  "宅外からチューナーへのアクセスを停止します。\n外部からの接続を"
                                  "制限したいときに利用してください。")),
                              QStringLiteral("停止する"),
                              QStringLiteral("チューナーのリモート機能を停止します"), o)
        .then(this,
              [self, confirmed]() -> Future<bool> {
                  // A dialog closed without the button leaves confirmed false. The failed future
                  // then skips the steps that follow, so nothing is sent and no failure notice
                  // appears.
                  if (!*confirmed || !self->isShown())
                      return makeFailedFuture<bool>(std::make_exception_ptr(FutureCancelled()));
                  // Copied so that the task below holds its own device and reader and does not
                  // reach into the page.
                  const DiscoveredDevice tuner = self->_tuner;
                  const StateReaderPtr ref = self->reader();
                  return ui::showLoadingDialog<bool>(
                      self, [tuner, ref] { return setRemoteFunctionOff(tuner, ref, true); },
                      QStringLiteral("リモート機能を停止しています"));
              })
        .then(this,
              [self](bool ok) -> Future<void> {
                  // The call may have succeeded by now, but without a shown page there is nowhere
                  // to put the notice.
                  if (!self->isShown()) return makeReadyFuture();
                  if (!ok) {
                      // After a refusal the selector stays open, so the user can try again.
                      ui::DialogMessage1TextOptions failed;
                      failed.buttonState = ui::CommonButtonState::alert;
                      return ui::dialogMessage1Text(
                          self, QStringLiteral("時間をあけてお試しください"),
                          QStringLiteral("リモート機能停止に失敗しました"), failed);
                  }
                  ui::DialogMessage1TextOptions done;
                  done.closeButtonLabel = QStringLiteral("OK");
                  return ui::dialogMessage1Text(
                             self,
                             QStringLiteral("外出先からのテレビ視聴を再開するときは、機能停止をオ"
                                            "フにしてください。"),
                             QStringLiteral("リモート機能を停止しました"), done)
                      .then(self.data(), [self] {
                          // Runs after the notice is closed, so the user reads it before the page
                          // goes.
                          if (self->isShown()) ui::popIfCurrent(self);
                      });
              })
        .onError([](std::exception_ptr) {});
}

// Sends the restart without asking first. On success it offers a way to the registration page;
// that choice decides whether this page merely closes or the page stack is rebuilt.
Future<void> TunerRemoteRestrictionSelector::_grantRemote() {
    QPointer<TunerRemoteRestrictionSelector> self(this);
    // Taken by value for the loading task, which may run on after the page has gone.
    const DiscoveredDevice tuner = _tuner;
    const StateReaderPtr ref = reader();
    return ui::showLoadingDialog<bool>(
               this, [tuner, ref] { return setRemoteFunctionOff(tuner, ref, false); },
               QStringLiteral("リモート機能を開始しています"))
        .then(this,
              [self](bool ok) -> Future<void> {
                  if (!self->isShown()) return makeReadyFuture();
                  // A refused restart shows a notice and leaves the selector open.
                  if (!ok) {
                      ui::DialogMessage1TextOptions failed;
                      failed.buttonState = ui::CommonButtonState::alert;
                      return ui::dialogMessage1Text(
                          self, QStringLiteral("時間をあけてお試しください"),
                          QStringLiteral("リモート機能再開に失敗しました"), failed);
                  }
                  // Records whether the action button was pressed; closing the dialog in another
                  // way leaves it false.
                  auto toRegistration = std::make_shared<bool>(false);
                  ui::DialogMessage4Options o;
                  o.cancelButtonLabel = QStringLiteral("閉じる");
                  o.onPressedWithCtx = [toRegistration](ui::DialogOverlay* dialog) {
                      *toRegistration = true;
                      if (dialog) dialog->close();
                  };
                  return ui::dialogMessage4(
                             self,
                             content(QStringLiteral(
                                 "リモート機能の停止を解除しました。\n外出先からテレビを見るには、"
                                 "「リモート設定」をオンにしてください。")),
                             QStringLiteral("リモート設定を変更する"),
                             QStringLiteral("リモート機能を再開しました"), o)
                      .then(self.data(), [self, toRegistration] {
                          if (!self->isShown()) return;
                          Navigator* nav = Navigator::of(self);
                          // Without a press, or without a navigator to push on, the page just
                          // closes.
                          if (!*toRegistration || nav == nullptr) {
                              ui::popIfCurrent(self);
                              return;
                          }
                          // Copied before popUntil, which takes this page off the stack; the new
                          // page is built afterwards from these copies.
                          const SettingsEnvPtr e = self->env();
                          const DiscoveredDevice tuner = self->_tuner;
                          // Goes back to the tuner's settings page, so that the registration page
                          // pushed next lies directly on it and Back does not return to this
                          // selector.
                          nav->popUntil([](Route* r) {
                              return r->settings().name == TunerSetting::kRouteName;
                          });
                          nav->push(new TunerRemoteSetting(e, tuner),
                                    RouteSettings{TunerRemoteSetting::kRouteName, {}});
                      });
              })
        .onError([](std::exception_ptr) {});
}

// The two marks are opposites, so exactly one row is checked: _keep while the function runs, _stop
// while it is stopped.
void TunerRemoteRestrictionSelector::_refresh() {
    _keep->setChecked(_remoteOn);
    _stop->setChecked(!_remoteOn);
    emit updated();
}

}  // namespace korvane::settings

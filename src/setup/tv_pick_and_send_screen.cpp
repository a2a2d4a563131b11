#include "setup/tv_pick_and_send_screen.h"

#include "app/global_env.h"
#include "app/navigation/navigator.h"
#include "connection/saved_tuner.h"
#include "connection/ssdp_discovery.h"
#include "core/http_exchange.h"
#include "core/logger.h"
#include "setup/handoff_page_column.h"
#include "setup/setup_page.h"
#include "setup/setup_sendto_atv_begin.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/loading_indicator.h"
#include "ui/setting_buttons.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

namespace {

const QString kCategory = QStringLiteral("TvPickAndSend");
const QString kTitle = QStringLiteral("チューナー接続情報の共有");
const QString kSent = QStringLiteral("接続情報を\n送信しました");
const QString kNotFound =
    QStringLiteral("端末が見つからないときは\n送信先の状態を確認してください");
const QColor kValueColor(0xA2, 0xA4, 0xAA);

// A thin line between the rows.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(0x2C, 0x2D, 0x31));
    line->setPalette(p);
    return line;
}

QWidget* viewBox(QWidget* parent, QVBoxLayout** layout) {
    auto* box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return box;
}

}  // namespace

QString TvPickAndSendScreen::displayName(const QString& friendlyName) {
    QString plain;
    plain.reserve(friendlyName.size());
    for (const QChar c : friendlyName) {
        const QChar::Category cat = c.category();
        const bool control = cat == QChar::Other_Control || cat == QChar::Other_Format ||
                             cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
        plain += control ? QChar(u' ') : c;
    }
    plain = plain.simplified();
    if (plain.isEmpty()) return QStringLiteral("no name");
    // Counted in characters as a person sees them (a surrogate pair is one).
    const QList<uint> points = plain.toUcs4();
    if (points.size() <= kMaxNameLength) return plain;
    QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                    kMaxNameLength - 1);
    return cut + QChar(0x2026);
}

TvPickAndSendScreen::TvPickAndSendScreen(SetupEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QString(), parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("TvPickAndSendScreen"));
    setTvTopGap(true);
    _client = new SsdpDiscoveryClient(_env->lan, this);
    _client->setTiming(_env->timings.tvSearch);

    const bool tv = ui::isTv();
    auto* body = new HandoffPageColumn(this);
    body->addGap(16);
    _header = body->addText(kTitle, 24, 600);
    _header->setObjectName(QStringLiteral("pickHeader"));
    body->addGap(24);
    auto* stack = new QWidget(body);
    _views = new QStackedLayout(stack);
    body->column()->addWidget(stack, 1);
    QPointer<TvPickAndSendScreen> self(this);
    const auto button = [&](QWidget* parent, const QString& label, auto action,
                            ui::CommonButtonState state) {
        ui::SizedCommonButtonOptions o;
        o.state = state;
        ui::CommonButton* b = ui::sizedCommonButton(
            parent, label,
            [self, action] {
                if (self && self->isMounted()) (self->*action)();
            },
            o);
        b->setObjectName(label);
        return b;
    };
    const auto text = [&](QWidget* parent, const QString& s, double px) {
        ui::TextView* t = setupText(parent, s, px * body->ratio(), 400, HandoffPageColumn::kText);
        body->onRatio([t, px](double r) {
            ui::TextLook look = t->look();
            look.font.setPixelSize(qMax(1, qRound(px * r)));
            t->setLook(look);
        });
        return t;
    };
    const double bodyPx = tv ? 20 : 14;

    QVBoxLayout* l = nullptr;
    _waiting = viewBox(stack, &l);
    l->addWidget(
        text(_waiting,
             QStringLiteral("Zelアプリが初回設定待機中となっている\n端末を探しています。\n\n本端"
                            "末と送信先の端末が同じネットワークに\n接続されていることをご確"
                            "認ください。"),
             bodyPx));
    l->addSpacing(32);
    l->addWidget(ui::loadingIndicator(this, _waiting), 0, Qt::AlignHCenter);
    l->addStretch();
    _views->addWidget(_waiting);

    _found = viewBox(stack, &l);
    l->addWidget(
        text(_found,
             QStringLiteral("端末が見つかりました。\n\n送信先を選択してください。\n選択した端"
                            "末に接続情報を送信します。"),
             bodyPx));
    l->addSpacing(24);
    QVBoxLayout* rows = nullptr;
    _rowBox = viewBox(_found, &rows);
    l->addWidget(_rowBox);
    l->addStretch();
    l->addWidget(button(_found, QStringLiteral("再検索"), &TvPickAndSendScreen::_pop,
                        ui::CommonButtonState::prior),
                 0, Qt::AlignHCenter);
    l->addSpacing(16);
    l->addWidget(button(_found, QStringLiteral("送信先の端末が見つからないとき"),
                        &TvPickAndSendScreen::_openSupport, ui::CommonButtonState::cancel),
                 0, Qt::AlignHCenter);
    l->addSpacing(56);
    _views->addWidget(_found);

    _error = viewBox(stack, &l);
    l->addWidget(checkLines(
        _error,
        {QStringLiteral(
             "送信先の端末はZelアプリを開いて、初回設定の\n「スマホ／タブレットからの接続"
             "を待っていま\nす」の画面が表示されていますか？"),
         QStringLiteral("ルーターと同じ") + strEnvNet() + QStringLiteral("につないでいますか？")},
        tv ? 560 : 320, tv ? 18 : 12, body->ratio()));
    l->addStretch();
    l->addWidget(button(_error, QStringLiteral("再検索する"), &TvPickAndSendScreen::_pop,
                        ui::CommonButtonState::prior),
                 0, Qt::AlignHCenter);
    l->addSpacing(16);
    l->addWidget(button(_error, QStringLiteral("解決できない"), &TvPickAndSendScreen::_openSupport,
                        ui::CommonButtonState::cancel),
                 0, Qt::AlignHCenter);
    l->addSpacing(56);
    _views->addWidget(_error);

    _finish = viewBox(stack, &l);
    l->addWidget(
        text(_finish,
             QStringLiteral("チューナーの接続情報を送信しました。\n送信先のZelアプリで\nセット"
                            "アップを続けてください。"),
             bodyPx));
    l->addStretch();
    l->addWidget(button(_finish, QStringLiteral("アプリ設定に戻る"),
                        &TvPickAndSendScreen::_backToAppSettings, ui::CommonButtonState::prior),
                 0, Qt::AlignHCenter);
    l->addSpacing(56);
    _views->addWidget(_finish);

    body->onRatio([self](double) {
        if (self) self->_rebuild();
    });
    setBody(body);

    _startDiscovery();
    _rebuild();
    // The saved tuner is read after the first frame; until then the rows do not react.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_readSavedTuner();
    });
}

TvPickAndSendScreen::~TvPickAndSendScreen() = default;

void TvPickAndSendScreen::_startDiscovery() {
    _searching = true;
    QPointer<TvPickAndSendScreen> self(this);
    // A search outliving the page ends in the background; its result is dropped.
    _client->discover([self](const QList<TvCandidate>& found) {
        if (!self) return;
        self->_searching = false;
        self->_candidates = found;
        self->_fillRows();
        self->_rebuild();
        emit self->stateChanged();
    });
}

void TvPickAndSendScreen::_readSavedTuner() {
    _savedTuner = saved_tuner::readComplete(&_savedMissing);
    _savedRead = true;
    _refreshRows();
    emit stateChanged();
}

TvPickAndSendScreen::View TvPickAndSendScreen::view() const {
    if (_sent) return View::finish;
    if (_searching) return View::waiting;
    if (!_candidates.isEmpty() && !_failed) return View::found;
    return View::error;
}

QString TvPickAndSendScreen::headerText() const { return _header->text(); }

ui::CommonButton* TvPickAndSendScreen::button(const QString& label) const {
    QWidget* v = _views->currentWidget();
    return v != nullptr ? v->findChild<ui::CommonButton*>(label) : nullptr;
}

void TvPickAndSendScreen::_rebuild() {
    const bool nothing = !_searching && _candidates.isEmpty();
    const double r = ratio();
    ui::TextLook look = _header->look();
    look.font.setPixelSize(qMax(1, qRound((nothing ? 16 : 24) * r)));
    _header->setLook(look);
    _header->setText(nothing ? kNotFound : (_sent ? kSent : kTitle));
    QWidget* shown = nullptr;
    switch (view()) {
        case View::waiting:
            shown = _waiting;
            break;
        case View::found:
            shown = _found;
            break;
        case View::error:
            shown = _error;
            break;
        case View::finish:
            shown = _finish;
            break;
    }
    const bool hadFocus = _views->currentWidget() != nullptr &&
                          _views->currentWidget()->isAncestorOf(QApplication::focusWidget());
    if (_views->currentWidget() != shown) {
        _views->setCurrentWidget(shown);
        // The remote's focus moves into the new view.
        if (ui::isTv() || hadFocus) {
            if (auto* first = shown->findChild<ui::CommonButton*>()) {
                QPointer<QWidget> target(first);
                QTimer::singleShot(0, this, [target] {
                    if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
                });
            }
        }
    }
}

void TvPickAndSendScreen::_fillRows() {
    for (ui::SettingNextViewButton* row : _rows) row->deleteLater();
    _rows.clear();
    QLayout* rows = _rowBox->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < _candidates.size(); ++i) {
        const TvCandidate& c = _candidates[i];
        if (i > 0) rows->addWidget(divider(_rowBox));
        ui::SettingRowOptions o;
        o.valueText = c.address.toString();
        o.valueTextColor = kValueColor;
        o.bottomBorder = true;
        o.enabled = true;
        o.filledBackground = true;
        o.autoFocus = false;
        auto* row = new ui::SettingNextViewButton(displayName(c.friendlyName), {}, o, _rowBox);
        row->setObjectName(QStringLiteral("tvRow%1").arg(i));
        rows->addWidget(row);
        _rows.append(row);
    }
    _refreshRows();
}

void TvPickAndSendScreen::_refreshRows() {
    const bool ready = _savedRead && !_sending;
    QPointer<TvPickAndSendScreen> self(this);
    for (int i = 0; i < _rows.size(); ++i) {
        ui::SettingNextView next;
        if (ready) {
            const TvCandidate c = _candidates.value(i);
            next.onTap = [self, c] {
                if (self) self->sendTo(c);
            };
        }
        _rows[i]->setNextView(std::move(next));
    }
}

void TvPickAndSendScreen::sendTo(TvCandidate candidate) {
    if (!_savedRead || _sending || !isMounted()) return;
    if (!_savedTuner) {
        Logger::e(QStringLiteral("hand-off to %1 not sent: the saved tuner has no %2")
                      .arg(candidate.address.toString(), _savedMissing),
                  kCategory);
        _failed = true;
        _rebuild();
        emit stateChanged();
        return;
    }
    _sending = true;
    QPointer<TvPickAndSendScreen> self(this);
    // The rows go inert after this turn: a row's tap is still running (and a second tap in
    // the meantime finds the send running).
    QTimer::singleShot(0, this, [self] {
        if (self) self->_refreshRows();
    });
    const QUrl url = candidate.handoffUrl();
    HttpExchange::Request request;
    request.verb = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = handoff::body(*_savedTuner);
    request.timeoutMs = _env->handoff.sendTimeoutMs;
    // Nothing of the answer is needed but its status; a long one is cut off.
    request.maxBytes = kMaxAnswerBytes;
    // The tuner's data goes to the TV on the LAN, never through a proxy.
    request.direct = true;
    // An answer that points elsewhere is an answer, not a place to send the data again.
    request.followRedirects = false;
    Logger::trace(QStringLiteral("sending the hand-off to %1").arg(url.toString()), kCategory);
    HttpExchange::start(
        std::move(request),
        [self, candidate](const HttpReply& reply) {
            std::optional<int> status;
            if (reply.transportOk) status = reply.status;
            const QString error = reply.tooLarge ? QStringLiteral("answer too long") : reply.error;
            if (self) self->_finishSend(candidate, status, error);
        },
        this);
    emit stateChanged();
}

void TvPickAndSendScreen::_finishSend(const TvCandidate& candidate, std::optional<int> status,
                                      const QString& error) {
    _sending = false;
    const QString where = candidate.handoffUrl().toString();
    if (status) {
        Logger::trace(QStringLiteral("hand-off to %1 answered %2").arg(where).arg(*status),
                      kCategory);
    } else {
        Logger::e(QStringLiteral("hand-off to %1 failed: %2").arg(where, error), kCategory);
    }
    if (!isMounted()) return;
    if (status == 200) {
        _sent = true;
    } else if (status) {
        _sent = false;
        _failed = true;
    } else {
        // A failure after a successful send keeps its finish view.
        _failed = true;
    }
    _refreshRows();
    _rebuild();
    emit stateChanged();
}

void TvPickAndSendScreen::_pop() { popIfCurrent(this); }

void TvPickAndSendScreen::_openSupport() {
    (void)ui::showWebDialog(this, _env->settings.supportUrl);
}

void TvPickAndSendScreen::_backToAppSettings() {
    Navigator* nav = Navigator::of(this);
    if (nav == nullptr) return;
    const auto isAppSettings = [](Route* r) {
        return r->settings().name == QLatin1String("/setting_app");
    };
    const QList<Route*> routes = nav->routes();
    if (std::any_of(routes.begin(), routes.end(), isAppSettings)) {
        nav->popUntil(isAppSettings);
        return;
    }
    // No app settings below: both hand-off pages go.
    Route* mine = route();
    const qsizetype at = routes.indexOf(mine);
    Route* below = at > 0 ? routes.at(at - 1) : nullptr;
    const bool beginBelow = below != nullptr && below->page() != nullptr &&
                            SetupPage::pageIn<SetupSendtoAtvBegin>(below->page()) != nullptr;
    nav->popUntil(
        [mine, below, beginBelow](Route* r) { return r != mine && (!beginBelow || r != below); });
}

}  // namespace korvane::setup

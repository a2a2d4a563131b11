/*
 * Loads the tuner's channels for three waves and shows them in tabs of read-only rows. The page
 * builds its lists with a loading text, then a zero timer installs the pop handler and starts
 * _load, which fetches the waves in turn and fills the tabs once the third has arrived. Index 0 is
 * terrestrial, 1 BS and 2 CS in the tabs, the stack, _lists and _channels alike, so their order
 * must stay the same. The main button saves the lists and moves on, while back and rescan go
 * through returnScanPage.
 */
#include "setup/setup_korvane_channel_list.h"

#include "app/navigation/navigator.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "setup/setup_korvane_end.h"
#include "store/channels/channel_list_loader.h"
#include "store/channels/view_channels.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

namespace {

// Stands in a list until the first setChannels call; from then on _show supplies kNotFound as the
// text for an empty wave.
const QString kLoading = QStringLiteral("チャンネル一覧を取得中");
const QString kNotFound = QStringLiteral(
    "チャンネルが見つかりませんでした\n\nアンテナ線やアンテナを確認して、\n再スキャンしてください"
    "。");

}  // namespace

// channel_id 11 with branch_number 0 gives "011", and 101 with branch 2 gives "101-2". An id
// longer than three digits is kept whole, and a missing one gives "000". A branch that does not
// convert to a number counts as 0 and is left out.
QString channelNumberText(const QVariantMap& channel) {
    QString number =
        channel.value(QStringLiteral("channel_id")).toString().rightJustified(3, QLatin1Char('0'));
    const QVariant branch = channel.value(QStringLiteral("branch_number"));
    if (branch.isValid() && !branch.isNull() && branch.toLongLong() != 0)
        number += QStringLiteral("-") + QString::number(branch.toLongLong());
    return number;
}

ReadOnlyChannelList::ReadOnlyChannelList(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _rows = new QWidget(scroll);
    _layout = new QVBoxLayout(_rows);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 12, 400);
    look.color = QColor(0xA2, 0xA4, 0xAA);
    look.lineHeight = 1.5;
    _empty = new ui::TextView(kLoading, look, _rows);
    _empty->setAlignment(Qt::AlignCenter);
    _layout->addSpacing(40);
    _layout->addWidget(_empty);
    _layout->addStretch();
    scroll->setWidget(_rows);
    outer->addWidget(scroll);
}

// Replaces the whole content, so it can be called again with a new list. _texts is rebuilt
// together with the rows and keeps their order for rowTexts.
void ReadOnlyChannelList::setChannels(const QList<QVariantMap>& channels,
                                      const QString& emptyText) {
    // takeAt hands over the layout item but not its widget, so both are disposed of separately.
    // Spacers and the stretch have no widget. _empty is spared because it is reused: it goes back
    // into the layout for an empty list and otherwise stays a hidden child of _rows.
    while (_layout->count() > 0) {
        QLayoutItem* item = _layout->takeAt(0);
        if (item->widget() != nullptr && item->widget() != _empty) item->widget()->deleteLater();
        delete item;
    }
    _texts.clear();
    _empty->setText(emptyText);
    _empty->setVisible(channels.isEmpty());
    if (channels.isEmpty()) {
        _layout->addSpacing(40);
        _layout->addWidget(_empty);
    }
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 14, 400);
    look.color = QColor(0xEC, 0xED, 0xEE);
    for (const QVariantMap& c : channels) {
        const QString text = channelNumberText(c) + QStringLiteral("  ") +
                             c.value(QStringLiteral("channel_name")).toString();
        _texts.append(text);
        auto* row = new ui::TextView(text, look, _rows);
        row->setSingleLine(true);
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->setFixedHeight(48);
        row->setContentsMargins(16, 0, 16, 0);
        _layout->addWidget(row);
        // With the layout's spacing of 0, a channel takes 48 + 1 = 49 pixels, so ten channels need
        // 490.
        auto* rule = new QWidget(_rows);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, QColor(0x43, 0x45, 0x4A));
        rule->setPalette(pal);
        _layout->addWidget(rule);
    }
    // The scroll area stretches _rows to its own height; this takes up the rest, so a short list
    // stays at the top.
    _layout->addStretch();
}

QStringList ReadOnlyChannelList::rowTexts() const { return _texts; }

// isVisibleTo asks whether the text itself is hidden within this list. isVisible would also be
// false for a list whose tab is not selected.
QString ReadOnlyChannelList::emptyText() const {
    return _empty->isVisibleTo(this) ? _empty->text() : QString();
}

SetupKorvaneChannelList::SetupKorvaneChannelList(SetupEnvPtr env, DiscoveredDevice device,
                                                 bool existingChannels, bool inSetup,
                                                 bool gradientBackground, QWidget* parent)
    : SetupPage(
          std::move(env), ui::isTv() ? AppBar::none : AppBar::back,
          [this] { returnScanPage(false); }, parent),
      _device(std::move(device)),
      _existingChannels(existingChannels),
      _inSetup(inSetup),
      _gradient(gradientBackground) {
    setObjectName(QStringLiteral("SetupKorvaneChannelList"));
    QPointer<SetupKorvaneChannelList> self(this);
    _reader = std::make_shared<ProviderStateReader>(*this->env()->scope,
                                                    [self] { return self && self->isMounted(); });
    const bool tv = ui::isTv();
    if (tv) addGap(30);
    addText(QStringLiteral("チャンネルスキャン結果"), tv ? 16 : 18, tv ? 600 : 400);
    addGap(tv ? 30 : 8);
    _tabs = new ui::TabController(3, 0, this);
    auto* bar = new ui::CustomTabBar(
        _tabs, {QStringLiteral("地上"), QStringLiteral("BS"), QStringLiteral("CS")},
        {true, true, true}, ui::themeOf(this), std::nullopt, this);
    bar->setFixedWidth(480);
    addCentred(bar);
    _stack = new QStackedWidget(this);
    _stack->setFixedWidth(480);
    for (int i = 0; i < 3; ++i) {
        auto* l = new ReadOnlyChannelList(_stack);
        _lists.append(l);
        _stack->addWidget(l);
    }
    connect(_tabs, &ui::TabController::indexChanged, _stack, &QStackedWidget::setCurrentIndex);
    column()->addWidget(_stack, 1, Qt::AlignHCenter);
    addGap(8);
    addGap(10);
    ui::SizedCommonButtonOptions mainLook;
    // Stays disabled until _show, so a list that is still loading can't be confirmed.
    mainLook.isValid = false;
    mainLook.autoFocus = true;
    _main = ui::sizedCommonButton(
        this, inSetup ? QStringLiteral("次へ") : QStringLiteral("完了する"),
        [self] {
            if (self) self->_next();
        },
        mainLook);
    _main->setObjectName(QStringLiteral("mainButton"));
    addCentred(_main);
    addGap(15);
    ui::SizedCommonButtonOptions o;
    o.state = ui::CommonButtonState::normal;
    _rescan = ui::sizedCommonButton(
        this, QStringLiteral("もう一度スキャンする"),
        [self] {
            if (self && self->isMounted()) self->returnScanPage(true);
        },
        o);
    _rescan->setObjectName(QStringLiteral("rescanButton"));
    addCentred(_rescan);
    addGap(35);
    // The page has no route while it is being constructed, so the handler is set from the event
    // loop. It ends in returnScanPage(false), just like the app bar's back action.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (Navigator* nav = self->navigator()) {
            if (Route* route = nav->routeOf(self))
                route->setPopHandler([self] {
                    if (self) self->returnScanPage(false);
                });
        }
        self->_load();
    });
}

// Returning the next fetch from a step makes the following step wait for it. _loaded turns true
// after the third wave, so it stands for a complete set.
void SetupKorvaneChannelList::_load() {
    const QString address = krWebUrlWithPort(_device);
    QPointer<SetupKorvaneChannelList> self(this);
    StateReaderPtr reader = _reader;
    // One wave after the other; the lists are kept even when the page has gone meanwhile.
    store::fetchChannelList(address, reader, WaveSource::TR, {}, true)
        .then(self,
              [self, address, reader](const QList<QVariantMap>& tr) {
                  self->_channels[0] = tr;
                  return store::fetchChannelList(address, reader, WaveSource::BS, {}, true);
              })
        .then(self,
              [self, address, reader](const QList<QVariantMap>& bs) {
                  self->_channels[1] = bs;
                  return store::fetchChannelList(address, reader, WaveSource::CS, {}, true);
              })
        .then(self,
              [self](const QList<QVariantMap>& cs) {
                  self->_channels[2] = cs;
                  self->_loaded = true;
                  // The data is stored in any case, but the widgets are touched only while the
                  // page is mounted.
                  if (self->isMounted()) self->_show();
              })
        .onError([](const std::exception_ptr&) {});
}

// The text applies per wave: with eight terrestrial channels and no BS, the first tab shows rows
// and the second the message.
void SetupKorvaneChannelList::_show() {
    for (int i = 0; i < 3; ++i) _lists.at(i)->setChannels(_channels.at(i), kNotFound);
    // Enabled before it is focused, since a disabled widget takes no focus in Qt.
    _main->setValid(true);
    _main->setFocus(Qt::OtherFocusReason);
}

// The _loaded test keeps a partial set from being saved. Saving comes before the navigation on
// both paths: the wizard pushes the end page, the settings pop back to "/tuner_setting".
void SetupKorvaneChannelList::_next() {
    if (!_loaded || !isMounted()) return;
    store::saveViewChannelListIfNeed(_channels.at(0), _channels.at(1), _channels.at(2),
                                     *env()->scope);
    if (_inSetup) {
        pushPage(new SetupKorvaneEnd(env(), _device), QStringLiteral("/setupend"));
        return;
    }
    navigator()->popUntil(
        [](Route* r) { return r->settings().name == QLatin1String("/tuner_setting"); });
}

// For existing channels the answer is a valid bool, which SetupKorvaneBegin reads when the route
// is popped. Otherwise rescan has no effect: both values pop back to the area page, found by the
// route name that SetupKorvaneBegin::_openArea gives it.
void SetupKorvaneChannelList::returnScanPage(bool rescan) {
    Navigator* nav = navigator();
    if (nav == nullptr) return;
    if (_existingChannels) {
        nav->pop(QVariant(rescan));
        return;
    }
    nav->popUntil([](Route* r) { return r->settings().name == QLatin1String("/setup_scan_root"); });
}

// The gradient replaces the base class's painting and is made for the current height, so it fits
// after a resize.
void SetupKorvaneChannelList::paintEvent(QPaintEvent* e) {
    if (!_gradient) {
        SetupPage::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), MyAppTheme::cmnGradientBgFill1(height()));
}

}  // namespace korvane::setup

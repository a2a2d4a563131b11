/*
 * Builds the tuner information page and fills it from four calls to the tuner, made one after
 * another. The constructor lays out every line with a dash, then schedules update() for after the
 * first frame. update() chains the calls and keeps each reply in a member; only the last step
 * calls _refresh(), which turns the kept replies into the lines' texts. A reply counts for its
 * lines only when it is there and its result code is 0. Sizes are set through followRatio()
 * callbacks, so text, margins and gaps follow the page's scale together.
 */
#include "settings/tuner_info_setting.h"

#include "app/themes.h"
#include "core/providers.h"
#include "tuner/grpc_request.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <numeric>

namespace korvane::settings {

namespace {

// Stands for a missing value, and also joins the two halves of the firmware text in _refresh().
const QString kDash = QStringLiteral("-");
const QColor kText = ui::argb(0xFFECEDEE);
const QColor kBorder = ui::argb(0xFF43454A);

// The lines' text scale: twice the page's ratio on the TV edition.
double textScale(double ratio) { return ui::isTv() ? 2 * ratio : 1.0; }

ui::TextLook lineLook(const QWidget* w, double scale, int weight) {
    ui::TextLook look;
    look.color = kText;
    look.font = ui::styleFont(ui::themeOf(w).textTheme.bodyMedium, 14 * scale, weight);
    return look;
}

// A reply can arrive and still report a failure, so being present is not enough: the result code
// has to be 0 as well.
template <class Reply>
bool answered(const std::optional<Reply>& reply) {
    return reply && reply->resultcode() == 0;
}

QString orDash(const std::string& text) {
    return text.empty() ? kDash : QString::fromStdString(text);
}

}  // namespace

// ---- InfoLine ---------------------------------------------------------------------------

InfoLine::InfoLine(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    // The value takes the stretch and the label a fixed width, so the values of all lines share
    // one column. setRatio() comes last because it needs both texts and the row to exist.
    _row = new QHBoxLayout(this);
    _row->setSpacing(0);
    _label = new ui::TextView(label, {}, this);
    _label->setSingleLine(true);
    _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _row->addWidget(_label);
    _value = new ui::TextView(value, {}, this);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _value->setVisible(!value.isEmpty());
    _row->addWidget(_value, 1);
    setRatio(1.0);
}

void InfoLine::setRatio(double ratio) {
    const double s = textScale(ratio);
    _row->setContentsMargins(0, qRound(10 * s), 0, qRound(10 * s));
    _label->setLook(lineLook(this, s, 500));
    _label->setFixedWidth(qRound(150 * s));
    _value->setLook(lineLook(this, s, 500));
    setMinimumHeight(qRound(34 * s) + qRound(20 * s));
}

QString InfoLine::label() const { return _label->text(); }

QString InfoLine::value() const { return _value->text(); }

void InfoLine::setValue(const QString& value) {
    _value->setText(value);
    // An empty value leaves the label alone.
    _value->setVisible(!value.isEmpty());
}

void InfoLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The divider is the bottom pixel row, which lies inside the lower margin and so stays clear
    // of the texts.
    p.fillRect(QRect(0, height() - 1, width(), 1), kBorder);
}

// ---- the page ---------------------------------------------------------------------------

QString TunerInfoSetting::macText(const dovur::v1::CdsGetNetworkInfoProperty& reply) {
    QStringList out;
    for (const auto& entry : reply.props()) {
        const QByteArray mac = QByteArray::fromStdString(entry.macaddr());
        // The sum only tells an all-zero or empty entry (0) from a real one. Bytes are added as
        // unsigned because char may be signed: FF would then count as -1 and cancel a 01. The
        // bytes 00 1A 2B 00 00 05 sum to 74 and give "00:1A:2B:00:00:05".
        const int sum = std::accumulate(mac.begin(), mac.end(), 0, [](int acc, char b) {
            return acc + static_cast<unsigned char>(b);
        });
        if (sum <= 0) continue;
        out.append(QString::fromLatin1(mac.toHex(':').toUpper()));
    }
    return out.join(QStringLiteral(", "));
}

QString TunerInfoSetting::cardIdentification(const dovur::v1::CardInfoProp& card) {
    // The maker type is used as a character code, and the version is padded with zeros on the
    // left: 84 and 2 give "T002". A version above 999 keeps all its digits.
    return QString(QChar(static_cast<char16_t>(card.krcardidmakertype()))) +
           QStringLiteral("%1").arg(card.krcardidversion(), 3, 10, QLatin1Char('0'));
}

TunerInfoSetting::TunerInfoSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : TunerSettingBase(std::move(env), QStringLiteral("チューナー情報"), parent),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("TunerInfoSetting"));
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    auto* column = list->add(new QWidget);
    auto* lines = new QVBoxLayout(column);
    lines->setSpacing(0);
    // The margins, gaps and texts follow the page's scale.
    followRatio([lines, tv](double r) {
        const int margin = qRound((tv ? 32 : 16) * r);
        lines->setContentsMargins(margin, 0, margin, 0);
    });
    // Adds a vertical gap of h at ratio 1. The layout owns the spacer; after changeSize() it must
    // be invalidated, or it goes on using the size it had cached.
    auto gap = [&](int h) {
        auto* space = new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
        lines->addSpacerItem(space);
        followRatio([lines, space, h](double r) {
            space->changeSize(0, qRound(h * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
            lines->invalidate();
        });
    };
    auto heading = [&](const QString& text) {
        auto* view = new ui::TextView(text, {}, column);
        view->setSingleLine(true);
        lines->addWidget(view);
        followRatio([view](double r) { view->setLook(lineLook(view, textScale(r), 700)); });
    };
    // Files the line under its enum value, which is also its index in _lines. _refresh() uses all
    // eight lines without a null check, so a new Line value needs an add() here before _refresh()
    // runs, and a larger array.
    auto add = [&](Line which, const QString& label) {
        auto* l = new InfoLine(label, kDash, column);
        l->setObjectName(QStringLiteral("infoLine%1").arg(static_cast<int>(which)));
        _lines[static_cast<int>(which)] = l;
        lines->addWidget(l);
        followRatio([l](double r) { l->setRatio(r); });
    };
    gap(40);
    heading(QStringLiteral("Tarviko"));
    add(Line::model, QStringLiteral("型番"));
    add(Line::serial, QStringLiteral("シリアルナンバー"));
    add(Line::firmware, QStringLiteral("ファームウェア"));
    gap(16);
    add(Line::address, QStringLiteral("IPアドレス"));
    add(Line::mac, QStringLiteral("有線MACアドレス"));
    gap(56);
    heading(QStringLiteral("B-CASカード"));
    add(Line::cardState, QStringLiteral("接続状態"));
    add(Line::cardIdentification, QStringLiteral("カード識別"));
    add(Line::cardId, QStringLiteral("ID"));
    gap(24);
    list->addStretch();
    // Nothing has been read yet, but the address is already known from the discovered device, so
    // it shows at once while the other values hold their fallback texts.
    _refresh();
    // The page has no rows to move to: on the TV edition the remote's arrows scroll the
    // lines themselves, so that the last ones can be read on a small screen too.
    if (tv) list->setFocusPolicy(Qt::StrongFocus);
    // The list may be gone by the time the callback runs, so it is held by a guarded pointer and
    // tested before it takes the focus.
    QPointer<ui::SettingList> scroller(list);
    afterFirstFrame([this, scroller, tv] {
        if (tv && scroller) scroller->setFocus(Qt::OtherFocusReason);
        update();
    });
}

InfoLine* TunerInfoSetting::line(Line which) const { return _lines[static_cast<int>(which)]; }

// Reloads the page's data. The name hides QWidget::update(), so a plain update() in this class
// starts the calls to the tuner and does not ask for a repaint.
void TunerInfoSetting::update() {
    if (!isShown()) return;
    // The later step sets _mac only for a network reply with result code 0, so it is cleared
    // first; otherwise a failed reload would show the address of the load before.
    _mac.clear();
    const QString url = krWebUrlWithPort(_tuner);
    const StateReaderPtr ref = reader();
    const UiContext context = uiContext();
    QPointer<TunerInfoSetting> self(this);
    // A step whose page has closed makes no further call.
    callXKrcGetDeviceInfo(url, ref, context)
        .then(this,
              [self, url, ref, context](const dovur::v1::XKrcGetDeviceInfo& device) {
                  // An empty optional stands for "stopped". Each later step passes it on without a
                  // call, so the last one neither sets _loaded nor refreshes. Wrapping the real
                  // reply in an optional also gives both branches the same future type.
                  if (!self->isShown())
                      return makeReadyFuture(std::optional<dovur::v1::CdsGetCardInfoProperty>());
                  self->_device = device;
                  return callCdsGetCardInfoProperty(url, ref, context)
                      .then([](const dovur::v1::CdsGetCardInfoProperty& card) {
                          return std::optional<dovur::v1::CdsGetCardInfoProperty>(card);
                      });
              })
        .then(this,
              [self, url, ref,
               context](const std::optional<dovur::v1::CdsGetCardInfoProperty>& card) {
                  if (!card || !self->isShown())
                      return makeReadyFuture(std::optional<dovur::v1::CdsGetNetworkInfoProperty>());
                  self->_card = *card;
                  return callCdsGetNetworkInfoProperty(url, ref, context)
                      .then([](const dovur::v1::CdsGetNetworkInfoProperty& network) {
                          return std::optional<dovur::v1::CdsGetNetworkInfoProperty>(network);
                      });
              })
        .then(this,
              [self, url, ref,
               context](const std::optional<dovur::v1::CdsGetNetworkInfoProperty>& network) {
                  if (!network || !self->isShown())
                      return makeReadyFuture(std::optional<dovur::v1::CdsGetTunerInfoProperty>());
                  self->_network = *network;
                  if (network->resultcode() == 0) self->_mac = macText(*network);
                  return callCdsGetTunerInfoProperty(url, ref, context)
                      .then([](const dovur::v1::CdsGetTunerInfoProperty& info) {
                          return std::optional<dovur::v1::CdsGetTunerInfoProperty>(info);
                      });
              })
        .then(this,
              [self](const std::optional<dovur::v1::CdsGetTunerInfoProperty>& info) {
                  // _loaded means that the whole chain ran while the page was shown, not that
                  // every reply had result code 0; _refresh() judges that per reply.
                  if (!info || !self->isShown()) return;
                  self->_info = *info;
                  self->_loaded = true;
                  self->_refresh();
              })
        .onError([](std::exception_ptr) {});
}

void TunerInfoSetting::_refresh() {
    // The device call's default reply carries placeholders, not the tuner's data.
    const bool device = answered(_device);
    line(Line::model)->setValue(device ? orDash(_device->model()) : kDash);
    line(Line::serial)->setValue(device ? orDash(_device->serial()) : kDash);
    QString firmware = kDash;
    // The version comes from the device reply and the second half from the tuner information:
    // "1.2" and "34" read "1.2-34". Without a version the whole line is a dash, whatever the tuner
    // information says.
    if (device && !_device->version().empty()) {
        firmware = QString::fromStdString(_device->version()) + kDash;
        if (answered(_info))
            firmware += QString::fromStdString(_info->property().fwversionproperty().fwstr());
    }
    line(Line::firmware)->setValue(firmware);
    line(Line::address)->setValue(_tuner.address.isNull() ? kDash : _tuner.address.toString());
    line(Line::mac)->setValue(_mac.isEmpty() ? kDash : _mac);
    const bool card = answered(_card);
    // A card that was not read and one that was read but is not enabled show the same text.
    line(Line::cardState)
        ->setValue(card && _card->property().krenable() ? QStringLiteral("有効")
                                                        : QStringLiteral("正しく認識できません"));
    line(Line::cardIdentification)->setValue(card ? cardIdentification(_card->property()) : kDash);
    // An answered card with an empty id gives an empty value, which InfoLine hides; the dash is
    // only for a card reply that is missing or failed.
    line(Line::cardId)
        ->setValue(card ? QString::fromStdString(_card->property().krcardid()) : kDash);
}

}  // namespace korvane::settings

/*
 * Draws one notice as a clickable row that opens and closes, and reports an unread one as read
 * when it opens. A click runs toggle(), which flips the state, has the layout ask for the new
 * height and, if needed, calls the subclass's updateReadFlag(). The read mark on screen does not
 * change there: it follows when the owner hands over a fresh record through setRecord().
 * heightForWidth() and paintEvent() measure the same text with the same fonts and width, and must
 * be changed together or the expanded text no longer fits its row.
 */
#include "settings/tuner_message_item.h"

#include "app/themes.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "tuner/grpc_request.h"
#include "ui/setting_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace korvane::settings {

namespace {

const QColor kGrey = ui::argb(0xFFA2A4AA);
const QColor kText = ui::argb(0xFFECEDEE);
const QColor kBorder = ui::argb(0xFF43454A);
// This and the sizes below are unscaled; they are multiplied by scale() where they are used.
constexpr int kCollapsedHeight = 69;
constexpr int kPadding = 16;
constexpr int kGap = 8;
constexpr int kArrow = 24;

QString withoutCarriageReturns(QString text) {
    // The pair has to go first. "a\r\nb" becomes "a\nb"; replacing the single "\r" first would
    // leave two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TunerMessageItem::TunerMessageItem(TunerMessageData data, std::function<void()> onUpdateReadFlag,
                                   DiscoveredDevice tuner, Calls calls, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _data(std::move(data)),
      _onUpdateReadFlag(std::move(onUpdateReadFlag)),
      _tuner(std::move(tuner)),
      _calls(std::move(calls)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would not ask heightForWidth(), and an expanded row would not
    // grow with its wrapped text.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, &TunerMessageItem::toggle);
}

QString TunerMessageItem::collapsedText(const QString& message) {
    // A message of 20 units stays whole; one of 21 becomes its first 20 and an ellipsis. The cut
    // is made on the raw message, so a "\r\n" counts as two.
    if (message.size() <= kCollapsedLength) return message;
    return message.left(kCollapsedLength) + QStringLiteral("…");
}

QString TunerMessageItem::dateText(const google::protobuf::Timestamp& date) {
    return KorvaneConverter::toJapanWallClock(KorvaneConverter::toJstDateTime(date))
        .toString(QStringLiteral("yyyy/MM/dd"));
}

QString TunerMessageItem::headerText() const {
    return (_data.read ? QStringLiteral("既読") : QStringLiteral("未読")) + QLatin1Char(' ') +
           dateText(_data.date);
}

QString TunerMessageItem::shownText() const {
    return _expanded ? _data.message : collapsedText(_data.message);
}

// Line ends are cleaned only for measuring and painting; shownText() keeps the message as the
// tuner sent it.
QString TunerMessageItem::displayText() const { return withoutCarriageReturns(shownText()); }

// _expanded and _marking are left alone, so a reload neither closes the row nor forgets a mark on
// its way. The new message may wrap to another height, hence updateGeometry().
void TunerMessageItem::setData(TunerMessageData data) {
    _data = std::move(data);
    updateGeometry();
    update();
}

void TunerMessageItem::toggle() {
    _expanded = !_expanded;
    updateGeometry();
    update();
    // One update at a time: a row opened again while its mark is on its way sends nothing.
    if (!_expanded || _data.read || _marking) return;
    // Set before the call goes out and cleared on success and on failure alike. After a failure
    // the row is still unread, so opening it again sends the mark again.
    _marking = true;
    QPointer<TunerMessageItem> self(this);
    updateReadFlag()
        .then(this,
              [self] {
                  self->_marking = false;
                  if (self->_onUpdateReadFlag) self->_onUpdateReadFlag();
              })
        .onError([self](std::exception_ptr) {
            // This handler is given no context object, so the row may already be deleted when it
            // runs; the guarded pointer is null then.
            if (self) self->_marking = false;
        });
}

double TunerMessageItem::scale() const { return ui::isTv() ? 1.8 * ui::sizeRatio(this) : 1.0; }

QFont TunerMessageItem::headerFont() const {
    return ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 12 * scale(), 400);
}

QFont TunerMessageItem::messageFont() const {
    return ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 14 * scale(), 400);
}

int TunerMessageItem::textWidth(int width) const {
    const double s = scale();
    // Takes off the padding on both sides, the arrow and the gap before it: a row 360 wide at
    // scale 1 leaves 360 - 32 - 32 = 296. The floor of 1 keeps the wrapping rectangle valid in a
    // very narrow row.
    return std::max(1, width - qRound(2 * kPadding * s) - qRound((kArrow + kGap) * s));
}

int TunerMessageItem::heightForWidth(int width) const {
    const double s = scale();
    if (!_expanded) return qRound(kCollapsedHeight * s);
    const QFontMetrics header(headerFont());
    const QFontMetrics message(messageFont());
    // The rectangle is made far taller than a message needs, so that only the width limits the
    // wrapping.
    const int text =
        message
            .boundingRect(QRect(0, 0, textWidth(width), 1 << 20), Qt::TextWordWrap, displayText())
            .height();
    // The last 1 is the divider's pixel row. With a header 17 high and a text of 40 at scale 1
    // this is 32 + 17 + 8 + 40 + 1 = 98.
    return qRound(2 * kPadding * s) + header.height() + qRound(kGap * s) + text + 1;
}

QSize TunerMessageItem::sizeHint() const {
    // Before the row has been laid out its width says little, so the hint is worked out for at
    // least 360 scaled units.
    const int w = std::max(width(), qRound(360 * scale()));
    return {w, heightForWidth(w)};
}

void TunerMessageItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double s = scale();
    // Leaves the bottom pixel row to the divider.
    const QRect area(0, 0, width(), height() - 1);
    ui::settingButtonStyle(false).paintBackground(p, area, isFocused(), isHovered(), isDown());
    p.fillRect(QRect(0, height() - 1, width(), 1), kBorder);

    const QFont hf = headerFont();
    const QFont mf = messageFont();
    const QFontMetrics hm(hf);
    const QFontMetrics mm(mf);
    const int left = qRound(kPadding * s);
    const int w = textWidth(width());
    const QString text = displayText();
    int top = 0;
    int textHeight = 0;
    if (_expanded) {
        top = qRound(kPadding * s);
        textHeight = mm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, text).height();
    } else {
        // At most two lines, the block centred in the row.
        const int full = mm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, text).height();
        // With a header 17 high and two lines of 20 at scale 1, the block is 17 + 8 + 40 = 65 in
        // an area of 68, so it starts at (68 - 65) / 2 = 1. A block taller than the area starts at
        // 0.
        textHeight = std::min(full, 2 * mm.lineSpacing());
        const int block = hm.height() + qRound(kGap * s) + textHeight;
        top = std::max(0, (area.height() - block) / 2);
    }
    p.setFont(hf);
    p.setPen(kGrey);
    p.drawText(QRect(left, top, w, hm.height()), Qt::AlignLeft | Qt::AlignVCenter, headerText());
    const int textTop = top + hm.height() + qRound(kGap * s);
    p.save();
    // Cuts off whatever wraps past the second line of a collapsed row. The clip must be lifted
    // before the arrow is drawn, as the arrow lies to the right of this rectangle.
    p.setClipRect(QRect(left, textTop, w, textHeight));
    p.setFont(mf);
    p.setPen(kText);
    p.drawText(QRect(left, textTop, w, std::max(textHeight, mm.height())),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    p.restore();

    // The arrow: down while collapsed, up while expanded.
    const double aw = 12 * s;
    const double ah = 7 * s;
    const QPointF c(width() - left - kArrow * s / 2, area.center().y() + 0.5);
    QPainterPath arrow;
    if (_expanded) {
        arrow.moveTo(c.x() - aw / 2, c.y() + ah / 2);
        arrow.lineTo(c.x(), c.y() - ah / 2);
        arrow.lineTo(c.x() + aw / 2, c.y() + ah / 2);
    } else {
        arrow.moveTo(c.x() - aw / 2, c.y() - ah / 2);
        arrow.lineTo(c.x(), c.y() + ah / 2);
        arrow.lineTo(c.x() + aw / 2, c.y() - ah / 2);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGrey, std::max(1.5, 2 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow is an open path; a brush would fill it into a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

// ---- the two kinds ---------------------------------------------------------------------

EmmMailItem::EmmMailItem(const dovur::v1::EmmMailProperty& mail,
                         std::function<void()> onUpdateReadFlag, DiscoveredDevice tuner,
                         Calls calls, QWidget* parent)
    : TunerMessageItem(toData(mail), std::move(onUpdateReadFlag), std::move(tuner),
                       std::move(calls), parent),
      _mail(mail) {}

TunerMessageData EmmMailItem::toData(const dovur::v1::EmmMailProperty& mail) {
    return {mail.krreading(), mail.dcdate(), QString::fromStdString(mail.message())};
}

// Both copies have to change together: _mail is what updateReadFlag() sends back, the base's data
// is what the row shows.
void EmmMailItem::setRecord(const dovur::v1::EmmMailProperty& mail) {
    _mail = mail;
    setData(toData(mail));
}

// Works on a copy, so _mail stays unread until the list hands over the reloaded record. The last
// step drops the reply, giving toggle() the same plain future for both kinds of message.
Future<void> EmmMailItem::updateReadFlag() {
    // The whole record goes back, only its read mark changed.
    dovur::v1::EmmMailProperty record = _mail;
    record.set_krreading(true);
    return callCdsUpdateObjectEmmMailKrRead(krWebUrlWithPort(tuner()), calls().reader,
                                            calls().context, record)
        .then([](const dovur::v1::CdsUpdateObjectEmmMail&) {});
}

ReceiverMessageItem::ReceiverMessageItem(const dovur::v1::ReceiverMessageProperty& message,
                                         std::function<void()> onUpdateReadFlag,
                                         DiscoveredDevice tuner, Calls calls, QWidget* parent)
    : TunerMessageItem(toData(message), std::move(onUpdateReadFlag), std::move(tuner),
                       std::move(calls), parent),
      _message(message) {}

TunerMessageData ReceiverMessageItem::toData(const dovur::v1::ReceiverMessageProperty& message) {
    return {message.krreading(), message.dcdate(), QString::fromStdString(message.message())};
}

// As with mails, the kept record and the shown data are replaced together.
void ReceiverMessageItem::setRecord(const dovur::v1::ReceiverMessageProperty& message) {
    _message = message;
    setData(toData(message));
}

Future<void> ReceiverMessageItem::updateReadFlag() {
    dovur::v1::ReceiverMessageProperty record = _message;
    record.set_krreading(true);
    return callCdsUpdateObjectReceiverMessageKrRead(krWebUrlWithPort(tuner()), calls().reader,
                                                    calls().context, record)
        .then([](const dovur::v1::CdsUpdateObjectReceiverMessage&) {});
}

}  // namespace korvane::settings

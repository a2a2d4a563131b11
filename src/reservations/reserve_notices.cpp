/*
 * Runs the questions around a reservation and paints an icon button. Each dialog function
 * allocates a small shared result, opens ui::dialogMessageBase with press handlers that write that
 * result and then close the overlay, and chains a continuation on the returned future that reads
 * it. Since the write comes before the close, the continuation sees the final choice; a result
 * nobody wrote keeps its initial value and stands for a dismissal. The delete and the format start
 * inside such a continuation, after their question has closed.
 */
#include "reservations/reserve_notices.h"

#include "app/assets.h"
#include "app/themes.h"
#include "core/logger.h"
#include "tuner/grpc_request.h"
#include "ui/dialogs.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>

namespace korvane::reservations {

namespace {

ui::TextView* messageBody(const QString& text) {
    auto* body = new ui::TextView(text, ui::textStyleInDialogMessage(defaultTheme()));
    body->setObjectName(QStringLiteral("noticeMessageText"));
    return body;
}

// Finds the button by object name in the topmost dialog, so it has to run after the dialog was
// opened. Without a dialog or a child of that name the focus stays where it is.
void focusButton(QWidget* context, const char* name) {
    if (auto* d = ui::topDialog(context))
        if (auto* b = d->findChild<QWidget*>(QString::fromLatin1(name)))
            b->setFocus(Qt::OtherFocusReason);
}

void focusOkButton(QWidget* context) { focusButton(context, "dialogOkButton"); }

}  // namespace

Future<std::optional<NoticeAction>> showNoticeDialog(QWidget* context, const QString& primaryLabel,
                                                     const QString& title,
                                                     const std::optional<QString>& message,
                                                     const std::optional<QString>& secondaryLabel) {
    // Held by shared pointer because the function returns while the dialog is still open: the
    // handlers and the continuation outlive this frame. It stays empty until one of the two
    // buttons is pressed.
    auto answer = std::make_shared<std::optional<NoticeAction>>();
    ui::DialogMessageOptions o;
    o.isRowButtons = secondaryLabel.has_value();
    o.onPressedWithCtx = [answer](ui::DialogOverlay* d) {
        *answer = NoticeAction::primary;
        d->close();
    };
    o.onCancelPressedWithCtx = [answer](ui::DialogOverlay* d) {
        *answer = NoticeAction::secondary;
        d->close();
    };
    QWidget* body = nullptr;
    // An absent message and an empty one are treated alike: no body widget is made.
    if (message && !message->isEmpty()) body = messageBody(*message);
    return ui::dialogMessageBase(secondaryLabel, primaryLabel, context, body,
                                 secondaryLabel.has_value(), title, o)
        .then([answer] { return *answer; });
}

Future<void> showTwoButtonDialog(QWidget* context, std::function<Future<void>()> onDelete) {
    auto pressed = std::make_shared<bool>(false);
    ui::DialogMessageOptions o;
    o.buttonState = ui::CommonButtonState::alert;
    // The TV's width is a design width for its size ratio, like every TV dialog's.
    o.customWidth = ui::isTv() ? 960 : 420;
    o.onPressedWithCtx = [pressed](ui::DialogOverlay* d) {
        *pressed = true;
        d->close();
    };
    Future<void> closed = ui::dialogMessageBase(
        QStringLiteral("キャンセル"), QStringLiteral("削除する"), context, nullptr, true,
        QStringLiteral("予約を削除します、よろしいですか？"), o);
    // A remote's OK on the focused button must not delete: the TV starts on "キャンセル".
    if (ui::isTv()) focusButton(context, "dialogCancelButton");
    // The continuation returns a future of its own, so the caller's future waits for onDelete's
    // work too. An empty onDelete ends like a cancelled question.
    return closed.then([pressed, onDelete]() -> Future<void> {
        if (!*pressed || !onDelete) return makeReadyFuture();
        return onDelete();
    });
}

Future<std::optional<bool>> showFormatDriveDialog(QWidget* context, const ScheduleRef& ref,
                                                  const QString& tunerUrl) {
    auto confirmed = std::make_shared<bool>(false);
    // The caller may be destroyed while the question is open. The format still runs then, without
    // a progress view and with a null widget in its UiContext.
    QPointer<QWidget> caller(context);
    ui::DialogMessageOptions o;
    o.isRowButtons = true;
    o.customWidth = 420;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* d) {
        *confirmed = true;
        d->close();
    };
    Future<void> asked = ui::dialogMessageBase(
        QStringLiteral("キャンセル"), QStringLiteral("OK"), context,
        messageBody(QStringLiteral(
            "フォーマットを行うと、接続中のストレージ内のデータはすべて消去され元に戻せません。")),
        true, QStringLiteral("ストレージをフォーマットしますか？"), o);
    focusOkButton(context);
    // Capturing by copy matters here: ref and tunerUrl are reference parameters, and what they
    // refer to may be gone by the time the user answers.
    return asked.then([=]() -> Future<std::optional<bool>> {
        if (!*confirmed) return makeReadyFuture(std::optional<bool>());
        // Formatting: the question gives way to a progress view without buttons.
        QPointer<ui::DialogOverlay> progress =
            caller ? ui::openLoadingDialog(
                         caller, QStringLiteral("ストレージをフォーマットしています"), std::nullopt)
                   : nullptr;
        // Pops stay off while the drive is being formatted; the view is taken down by the close()
        // in the continuation below.
        if (progress) progress->setPopsAllowed(false);
        return callXKrcX_FormatDrive(tunerUrl, ref.reader, UiContext(caller.data()),
                                     QStringLiteral("2"))
            .then([progress](const dovur::v1::XKrcX_FormatDrive& r) -> std::optional<bool> {
                // Closed before the result code is looked at, so success and failure both remove
                // the progress view. The overlay may already have gone with its parent, hence the
                // check.
                if (progress) progress->close();
                if (r.resultcode() != 0)
                    Logger::e(QStringLiteral("format drive failed: %1").arg(r.resultcode()),
                              QStringLiteral("reservation"));
                return r.resultcode() == 0;
            });
    });
}

SquareIconButton::SquareIconButton(std::function<void()> onPressed, const QString& assetPath,
                                   int size, int iconSize, QColor colour, double radius,
                                   const QString& tooltip, QWidget* parent)
    : QPushButton(parent),
      _asset(assetPath),
      _iconSize(iconSize),
      _colour(colour),
      _radius(radius) {
    setFixedSize(size, size);
    setMinimumSize(size, size);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // clicked covers keyboard activation as well as the mouse. An empty callback leaves the button
    // without effect.
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
}

void SquareIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on pixel centres: a button 32 wide gets a box
    // from 0.5 to 31.5, which stays crisp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = _colour;
    if (hasFocus() || underMouse()) {
        QColor fill = _colour;
        fill.setAlpha(40);
        p.setBrush(fill);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    p.drawRoundedRect(box, _radius, _radius);

    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones: an icon of 20 at a ratio of 1.5 gets a 30
    // by 30 image, while the code below still works with 20.
    QImage icon(QSize(_iconSize, _iconSize) * dpr, QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, and the tinting below depends on the alpha being zero
    // outside the icon's shape.
    icon.fill(Qt::transparent);
    {
        QPainter ip(&icon);
        // assetPath takes a path below the assets folder, so the seven characters of "assets/" are
        // cut: "assets/icons/a.svg" becomes "icons/a.svg".
        const QString path = korvane::assetPath(
            _asset.startsWith(QLatin1String("assets/")) ? _asset.mid(7) : _asset);
        if (_asset.toLower().endsWith(QLatin1String(".svg"))) {
            QSvgRenderer svg(path);
            svg.render(&ip, QRectF(0, 0, _iconSize, _iconSize));
        } else {
            ip.drawImage(QRectF(0, 0, _iconSize, _iconSize), QImage(path));
        }
        // SourceIn keeps the alpha already drawn and replaces the colour, so a half-transparent
        // edge pixel becomes _colour at half strength. It needs the separate image: on the widget
        // itself it would also recolour the fill and the outline.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(QRectF(0, 0, _iconSize, _iconSize), _colour);
    }
    p.drawImage(QPointF((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0), icon);
}

}  // namespace korvane::reservations

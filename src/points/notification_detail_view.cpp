/*
 * Shows one notice in a scrolling column and decides how its address may appear. The constructor
 * hands _buildBody() to followRatio(), so the body is built for the window's ratio and can be
 * rebuilt when that changes. Each build replaces the scroll area, the texts and the scroll
 * animation, so pointers to them from an earlier build must not be kept. The address passes
 * isOpenableAddress() first and then becomes a link, a QR code or plain text. On a TV, an
 * application-wide event filter turns Up and Down into animated scrolling.
 */
#include "points/notification_detail_view.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "core/logger.h"
#include "points/notice_date.h"
#include "ui/qr_code_view.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "ui/url_opener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane::points {

namespace {

const QColor kPanel(0x20, 0x21, 0x22);
const QColor kText(0xEC, 0xED, 0xEE);
const QColor kGrey(0xA2, 0xA4, 0xAA);
const QColor kLink(0x64, 0xB5, 0xF6);

// The QR block: the code on the highlight white with rounded corners.
class QrBlock final : public QWidget {
  public:
    QrBlock(const QString& address, double r, QWidget* parent) : QWidget(parent), _r(r) {
        setObjectName(QStringLiteral("notificationQrBlock"));
        auto* layout = new QVBoxLayout(this);
        const int pad = qRound(16 * r);
        layout->setContentsMargins(pad, pad, pad, pad);
        ui::QrCodeOptions options;
        // The code draws no quiet zone of its own; the layout margins of 16 * r, painted in the
        // block's light colour, provide the clear border that scanners need.
        options.quietModules = 0;
        _code = new ui::QrCodeView(address, qRound(144 * r), options, this);
        layout->addWidget(_code);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Tells _buildBody() whether the address could be encoded at all, so that it can fall back to
    // text.
    [[nodiscard]] bool isValidCode() const { return _code->isValidCode(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MyAppTheme::colorBTWhite(ui::themeOf(this)));
        p.drawRoundedRect(QRectF(rect()), 6 * _r, 6 * _r);
    }

  private:
    double _r;
    ui::QrCodeView* _code;
};

// The font comes from the theme of the parent, so the parent must already be known when the text
// is made.
ui::TextView* makeText(const QString& text, double px, double lineHeight, const QColor& color,
                       QWidget* parent) {
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, px, 400);
    look.color = color;
    look.lineHeight = lineHeight;
    auto* view = new ui::TextView(text, look, parent);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

}  // namespace

NoticeLink::NoticeLink(const QString& address, double fontPx, QWidget* parent)
    : QWidget(parent), _address(address) {
    setObjectName(QStringLiteral("notificationLink"));
    setCursor(Qt::PointingHandCursor);
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(parent).textTheme.bodyMedium, fontPx, 400);
    look.font.setUnderline(true);
    look.color = kLink;
    _text = new ui::TextView(address, look, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Passes on the height of the wrapped text, so a long address gets as many lines as it needs at
// the given width.
int NoticeLink::heightForWidth(int width) const { return _text->heightForWidth(width); }

QSize NoticeLink::sizeHint() const { return _text->sizeHint(); }

// The text is in no layout, so it is fitted to the link by hand.
void NoticeLink::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

void NoticeLink::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left button released inside the link opens it; dragging off before letting go cancels
    // the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // The launcher's answer is not needed: a refusal or failure leaves the page as it is.
    (void)ui::openExternalUrl(QUrl(_address, QUrl::StrictMode), ui::UrlPolicy::web);
}

// Strict parsing rejects a malformed address instead of repairing it. The click handler parses in
// the same mode and under the same policy, so what is tested here is what would be opened.
bool NotificationDetailView::isOpenableAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && ui::isUrlAllowed(url, ui::UrlPolicy::web);
}

NotificationDetailView::NotificationDetailView(const AppNotification& notice, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("お知らせ"), parent), _notice(notice) {
    setObjectName(QStringLiteral("notificationDetailView"));
    setDirectPop(true);
    setTvTopGap(false);
    // The sizes follow the window the page is shown in, not the page still being built.
    followRatio([this](double ratio) { _buildBody(ratio); });
    // The filter sits on the application because key presses go to whichever widget has the focus,
    // which need not be this page.
    if (ui::isTv()) qApp->installEventFilter(this);
}

// May run more than once. The ratio counts only on a TV: at 1.5 the title is 42 pixels there,
// while the desktop keeps 16.
void NotificationDetailView::_buildBody(double ratio) {
    const AppNotification& notice = _notice;
    const bool tv = ui::isTv();
    const double r = tv ? ratio : 1.0;
    // Reset for every build, because the plain text fallback below is chosen by this still being
    // none.
    _addressKind = AddressKind::none;
    // The old animation drives the scroll bar of the previous scroll area, so it has to go before
    // that area is replaced.
    if (_anim != nullptr) {
        _anim->stop();
        delete _anim;
    }

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("notificationDetailScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = _scroll->palette();
    pal.setColor(QPalette::Window, kPanel);
    _scroll->setPalette(pal);
    _scroll->viewport()->setAutoFillBackground(true);
    _scroll->viewport()->setPalette(pal);

    auto* block = new QWidget;
    block->setAutoFillBackground(true);
    block->setPalette(pal);
    auto* column = new QVBoxLayout(block);
    const int pad = tv ? qRound(32 * r) : 16;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    _title = makeText(notice.title, tv ? 28 * r : 16, 1.5, kText, block);
    _title->setObjectName(QStringLiteral("notificationDetailTitle"));
    column->addWidget(_title);
    column->addSpacing(6);
    _date = makeText(formatNoticeDate(notice.createdAt), tv ? 20 * r : 12, 1.2, kGrey, block);
    _date->setObjectName(QStringLiteral("notificationDetailDate"));
    column->addWidget(_date);
    column->addSpacing(20);
    _body = makeText(notice.body, tv ? 24 * r : 14, 1.5, kText, block);
    _body->setObjectName(QStringLiteral("notificationDetailBody"));
    column->addWidget(_body);
    // The body counts as the last block unless an address follows it.
    _last = _body;

    if (notice.url && !notice.url->isEmpty()) {
        const QString address = *notice.url;
        column->addSpacing(32);
        const bool openable = isOpenableAddress(address);
        if (!openable) {
            // Only the scheme: the address itself may carry tokens.
            Logger::trace(QStringLiteral("notices: an address with scheme \"%1\" is shown as text")
                              .arg(QUrl(address).scheme()),
                          QStringLiteral("notices"));
        }
        // The code is built first and then asked whether it is valid. On failure _addressKind
        // stays none, and the text branch below takes over.
        if (openable && tv) {
            auto* qr = new QrBlock(address, r, block);
            if (qr->isValidCode()) {
                column->addWidget(qr, 0, Qt::AlignHCenter);
                _last = qr;
                _addressKind = AddressKind::qrCode;
            } else {
                // Not yet in the column, so deleting it leaves no gap and takes it out of its
                // parent.
                delete qr;
            }
        } else if (openable) {
            auto* link = new NoticeLink(address, tv ? 24 * r : 14, block);
            column->addWidget(link);
            _last = link;
            _addressKind = AddressKind::link;
        }
        if (_addressKind == AddressKind::none) {
            // Not to be opened, or too long for a code: the address as plain text.
            auto* text = makeText(address, tv ? 24 * r : 14, 1.5, kText, block);
            text->setObjectName(QStringLiteral("notificationAddressText"));
            column->addWidget(text);
            _last = text;
            _addressKind = AddressKind::text;
        }
    }
    column->addStretch(1);
    _scroll->setWidget(block);
    setBody(_scroll);

    // Created after the scroll area, since it is bound to the value of this particular scroll bar.
    _anim = new QPropertyAnimation(_scroll->verticalScrollBar(), "value", this);
    _anim->setDuration(kScrollMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
}

NotificationDetailView::~NotificationDetailView() {
    // Harmless on the desktop, where no filter was installed: Qt ignores the request.
    qApp->removeEventFilter(this);
    _anim->stop();
}

// Needs a body that has been built, as both the animation and the scroll area are used directly.
int NotificationDetailView::scrollTarget() const {
    if (_anim->state() == QAbstractAnimation::Running) return _anim->endValue().toInt();
    return _scroll->verticalScrollBar()->value();
}

bool NotificationDetailView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    // Qt delivers a key press to the native window object first, which is not a QWidget. That
    // delivery is let through here, and the one to the widget is examined.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window()) return false;
    // Only the delivery to the focused widget (the window when nothing has the focus), not
    // its propagation to the parents.
    QWidget* focused = QApplication::focusWidget();
    // With a focused widget only that one passes; with none, only the window itself does.
    if (focused != nullptr ? target != focused : target != target->window()) return false;
    return _onTvScrollKey(static_cast<QKeyEvent*>(e));
}

bool NotificationDetailView::_onTvScrollKey(QKeyEvent* key) {
    // A held key scrolls once: repeats go on like any other key.
    if (key->isAutoRepeat()) return false;
    int step = 0;
    if (key->key() == Qt::Key_Down) step = kScrollStep;
    if (key->key() == Qt::Key_Up) step = -kScrollStep;
    if (step == 0) return false;
    // When this page is not the one to take keys, Up and Down go on to their usual receiver.
    if (!ui::SettingBackKeys::takesBackKeys(this)) return false;
    QScrollBar* bar = _scroll->verticalScrollBar();
    // The step counts from where the bar is now, not from where a running animation would end: a
    // second Down at 100, on the way from 0 to 120, aims for 220. Near an end the target is
    // clamped, so 250 with a maximum of 300 goes to 300.
    const int target = std::clamp(bar->value() + step, bar->minimum(), bar->maximum());
    // Stopped even when no new scroll follows: Up at offset 0 during the first moment of a
    // downward scroll leaves the page at the top.
    _anim->stop();
    if (target != bar->value()) {
        _anim->setStartValue(bar->value());
        _anim->setEndValue(target);
        _anim->start();
    }
    // The key is consumed even at the end of the page, so it does not move the focus instead.
    return true;
}

}  // namespace korvane::points

/*
 * Builds the app's dialogs by pairing a panel, which measures and places its own children, with a
 * DialogOverlay that shows it. The message functions lead to dialogMessageBase(), which creates
 * the buttons and returns a future resolved by the overlay's `closed`. The panels share one path:
 * applyMetrics() stores a scale and sets fonts, heightForWidth() measures through place() without
 * moving anything, and the resize event runs place() again to move the children. Measuring before
 * applyMetrics() would use a stale scale, so that order matters. The loading and blocking dialogs
 * ignore Escape and are closed through a returned pointer or a handle.
 */
#include "ui/dialogs.h"

#include "ui/loading_indicator.h"
#include "ui/navigator_host.h"
#include "ui/qr_code_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "ui/url_opener.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

namespace {

const QString kClose = QStringLiteral("閉じる");
const QString kCancel = QStringLiteral("キャンセル");
const QString kOk = QStringLiteral("OK");

// Running offsets stay double and are rounded only when used, so the fractions of several gaps do
// not add up as rounding errors.
int px(double v) { return static_cast<int>(std::lround(v)); }

// Asks the widget first, then its layout, then the size hint. An empty QWidget has a hint of -1,
// which becomes 0.
int heightFor(QWidget* w, int width) {
    if (w == nullptr) return 0;
    if (w->hasHeightForWidth()) return w->heightForWidth(width);
    if (w->layout() != nullptr && w->layout()->hasHeightForWidth())
        return w->layout()->totalHeightForWidth(width);
    return std::max(0, w->sizeHint().height());
}

// A widget's width in a box: its own width when it cannot grow (buttons, fixed views), else
// the box's.
int widthIn(QWidget* w, int available) { return std::min(available, w->maximumWidth()); }

// The frame of dialogMessageBase.
class MessageDialogPanel final : public DialogPanel {
  public:
    MessageDialogPanel(QWidget* context, const QString& title, QWidget* body,
                       DialogMessageOptions o)
        : _context(context), _opts(std::move(o)), _body(body) {
        if (!title.isEmpty()) {
            _title = new TextView(title, {}, this);
            _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        // A null body becomes an empty widget of height 0, so place() needs no null check. The
        // panel owns either one.
        if (_body == nullptr) _body = new QWidget;
        _body->setParent(this);
    }

    void setButtons(QList<CommonButton*> buttons, bool row) {
        _buttons = std::move(buttons);
        _row = row;
        for (CommonButton* b : _buttons) b->setParent(this);
    }

    double panelWidth(QSize screen) const override {
        const double w = widthRatio(QSizeF(screen), isTv());
        // The design width is scaled, then capped by the window: on TV a ratio of 0.5 turns the
        // default 960 into 480.
        return std::min(_opts.customWidth.value_or(isTv() ? 960.0 : 380.0) * w,
                        static_cast<double>(screen.width()));
    }

    // On the TV edition the radius and title font follow the window's scale. Elsewhere the title
    // stays at 16 and the corners are square, while place() still scales its default gaps by `_w`.
    void applyMetrics(QSize screen) override {
        _w = widthRatio(QSizeF(screen), isTv());
        const bool tv = isTv();
        setCornerRadius(tv ? 24 * _w : 0);
        if (_title != nullptr) {
            TextLook look;
            const TextStyle& base = themeOf(_context).textTheme.bodyMedium;
            look.font = tv ? styleFont(base, 30 * _w, 600) : styleFont(base, 16, 500);
            look.color = MyAppTheme::colorBTWhite(themeOf(_context));
            look.lineHeight = 1.2;
            _title->setLook(look);
        }
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The const_cast holds because place() with `apply` false changes no member and moves no
        // child.
        return const_cast<MessageDialogPanel*>(this)->place(width, false);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

  private:
    double P() const { return (isTv() ? 48.0 : 16.0) * _w; }

    // Lays out the children for `width` (when `apply`) and returns the content height.
    int place(int width, bool apply) {
        // Measuring and moving share this one pass, so the height reported to the overlay and the
        // real positions cannot drift apart. Off TV at ratio 1 with default paddings, no title, a
        // body of 100 and one button of 40, the sum is 32 + 100 + 16 + 40 + 28 = 216.
        const bool tv = isTv();
        double y = _opts.topPadding.value_or((tv ? 56.0 : 32.0) * _w);
        if (_title != nullptr) {
            const QMargins tm = _opts.customTitleMargin.value_or(QMargins());
            const int inner = px(16 * _w);
            y += tm.top();
            const int tw = std::max(0, width - tm.left() - tm.right() - 2 * inner);
            const int th = _title->heightForWidth(tw);
            if (apply) _title->setGeometry(tm.left() + inner, px(y), tw, th);
            y += th + tm.bottom();
            y += 24 * _w;
        }
        // Custom margins, like a custom top padding, are taken as given; only the defaults are
        // scaled. A body with a smaller maximum width keeps that width and starts at the left
        // padding.
        const QMargins bp = _opts.msgWidgetPadding.value_or(QMargins(px(P()), 0, px(P()), 0));
        y += bp.top();
        const int bwAvail = std::max(0, width - bp.left() - bp.right());
        const int bw = widthIn(_body, bwAvail);
        const int bh = heightFor(_body, bw);
        if (apply) _body->setGeometry(bp.left(), px(y), bw, bh);
        y += bh + bp.bottom();
        y += 16 * _w;
        const int left = px(P());
        const int avail = std::max(0, width - 2 * left);
        // A row needs exactly two buttons; with another count they are stacked.
        if (_row && _buttons.size() == 2) {
            const int gap = px(16 * _w);
            const int half = std::max(0, (avail - gap) / 2);
            int rowH = 0;
            for (int i = 0; i < 2; ++i) {
                CommonButton* b = _buttons[i];
                const int bwid = std::min(half, b->designSize().width());
                // Each button is centred in its cell: in a 380 px panel at ratio 1 `avail` is 348
                // and `half` 166, so a 100 px button starts at 16 + 33 = 49 and its neighbour at
                // 198 + 33 = 231.
                const int cellX = left + i * (half + gap);
                if (apply)
                    b->setGeometry(cellX + (half - bwid) / 2, px(y), bwid,
                                   b->designSize().height());
                rowH = std::max(rowH, b->designSize().height());
            }
            y += rowH;
        } else {
            for (int i = 0; i < _buttons.size(); ++i) {
                CommonButton* b = _buttons[i];
                if (i > 0) y += 16 * _w;
                const int bwid = std::min(avail, b->designSize().width());
                if (apply)
                    b->setGeometry(left + (avail - bwid) / 2, px(y), bwid,
                                   b->designSize().height());
                y += b->designSize().height();
            }
        }
        y += (tv ? 56.0 : 28.0) * _w;
        return px(y);
    }

    QPointer<QWidget> _context;
    DialogMessageOptions _opts;
    TextView* _title = nullptr;
    QWidget* _body = nullptr;
    QList<CommonButton*> _buttons;
    bool _row = false;
    double _w = 1.0;
};

// Places the dialog where the edition puts it: over the whole window; on the TV edition,
// from a nested navigator, shifted left by half the width of the shell's collapsed menu.
void placeForEdition(DialogOverlay* d, QWidget* context) {
    if (!isTv()) return;
    NavigatorHost* nav = nearestNavigator(context);
    // With no navigator, or with the root one, the panel stays centred. At a ratio of 1 the shift
    // is 148 / 2 = 74 px.
    if (nav != nullptr && !nav->isRootNavigator())
        d->setPanelShift(sizeRatio(context) * 148.0 / 2.0);
}

}  // namespace

TextLook textStyleInDialogMessage(const ThemeData& theme) {
    TextLook look;
    look.font = styleFont(theme.textTheme.bodyMedium, 12, 500, 0);
    look.color = argb(0xFFA2A4AA);
    look.lineHeight = 1.5;
    return look;
}

Future<void> dialogMessageBase(const std::optional<QString>& cancelLabel,
                               const std::optional<QString>& okLabel, QWidget* context,
                               QWidget* body, bool hasCancel, const QString& title,
                               DialogMessageOptions o) {
    Promise<void> promise;
    const bool tv = isTv();
    const bool desktop = isDesktop();
    auto* panel = new MessageDialogPanel(context, title, body, o);
    auto* dialog = new DialogOverlay(context, panel);
    // The button callbacks hold a guarded pointer, since the dialog can be destroyed with its
    // window before they run.
    QPointer<DialogOverlay> self(dialog);

    auto okAction = [self, o] {
        if (!self) return;
        // A caller's callback replaces the default close, so the dialog stays open until something
        // calls close(). `onPressed` wins when both callbacks are set.
        if (o.onPressed) {
            o.onPressed();
        } else if (o.onPressedWithCtx) {
            o.onPressedWithCtx(self);
        } else {
            self->close();
        }
    };
    auto cancelAction = [self, o] {
        if (!self) return;
        if (o.onCancelPressedWithCtx)
            o.onCancelPressedWithCtx(self);
        else
            self->close();
    };

    QList<CommonButton*> buttons;
    // The row form gets its cancel button whatever `hasCancel` says.
    if (o.isRowButtons) {
        SizedCommonButtonOptions c;
        c.state = CommonButtonState::cancel;
        c.outlined = tv;
        c.fixWidth = tv ? 404.0 : 480.0;
        CommonButton* cancel =
            sizedCommonButton(panel, cancelLabel.value_or(kCancel), cancelAction, c);
        cancel->setObjectName(QStringLiteral("dialogCancelButton"));
        SizedCommonButtonOptions k = c;
        k.state = o.buttonState.value_or(CommonButtonState::prior);
        CommonButton* ok = sizedCommonButton(panel, okLabel.value_or(kOk), okAction, k);
        ok->setObjectName(QStringLiteral("dialogOkButton"));
        buttons = {cancel, ok};
        // In a row the focus starts on cancel on every edition, so a key pressed at once lands
        // there and not on OK.
        dialog->setInitialFocus(cancel);
    } else {
        CommonButtonOptions k;
        k.state = o.buttonState.value_or(CommonButtonState::prior);
        k.constraintMaxWidth = o.customButtonWidth;
        k.outlined = tv;
        CommonButton* ok = commonButton(panel, okLabel.value_or(kClose), okAction, k);
        ok->setObjectName(QStringLiteral("dialogOkButton"));
        buttons << ok;
        // Off TV the stacked form leaves the focus on the overlay, which swallows Enter, so
        // nothing is confirmed by keyboard until Tab has moved the focus to a button.
        if (tv) dialog->setInitialFocus(ok);
        if (hasCancel) {
            CommonButtonOptions c;
            c.state = CommonButtonState::cancel;
            c.constraintMaxWidth = o.customButtonWidth;
            c.outlined = tv || desktop;
            if (!tv && !desktop) c.customBgColor = QColor(0, 0, 0, 0);
            CommonButton* cancel =
                commonButton(panel, cancelLabel.value_or(kCancel), cancelAction, c);
            cancel->setObjectName(QStringLiteral("dialogCancelButton"));
            buttons << cancel;
        }
    }
    // The buttons are handed over before setInset(), which lays the panel out at once and measures
    // them.
    panel->setButtons(buttons, o.isRowButtons);
    dialog->setInset(o.customPadding);
    placeForEdition(dialog, context);
    // Connected before open(), so the future settles on each way out: a button, Escape or the
    // window's destruction. It carries no value, so callers that must tell OK from cancel need the
    // callbacks.
    QObject::connect(dialog, &DialogOverlay::closed, [promise]() mutable { promise.resolve(); });
    dialog->open();
    return promise.future();
}

Future<void> dialogMessage1(QWidget* context, QWidget* body, const QString& title,
                            DialogMessage1Options o) {
    DialogMessageOptions m;
    m.buttonState = o.buttonState;
    m.customButtonWidth = o.customButtonWidth;
    m.customHeight = o.customHeight;
    m.customTitleMargin = o.customTitleMargin;
    m.customWidth = o.customWidth;
    m.msgWidgetPadding = o.msgWidgetPadding;
    // No cancel button and no press callback are passed on, so the single button just closes the
    // dialog. A missing label reads 閉じる.
    return dialogMessageBase(std::nullopt, o.closeButtonLabel.value_or(kClose), context, body,
                             false, title, m);
}

Future<void> dialogMessage1Text(QWidget* context, const QString& message, const QString& title,
                                DialogMessage1TextOptions o) {
    QWidget* body = nullptr;
    // An empty message gives a body of height 0, so only the title, the gaps and the button take
    // up space.
    if (message.isEmpty()) {
        body = new QWidget;
        body->setFixedHeight(0);
    } else {
        auto* text = new TextView(message, textStyleInDialogMessage(themeOf(context)));
        text->setAlignment(o.msgCentering ? (Qt::AlignHCenter | Qt::AlignTop)
                                          : (Qt::AlignLeft | Qt::AlignTop));
        text->setObjectName(QStringLiteral("dialogMessageText"));
        body = text;
    }
    DialogMessage1Options m;
    m.buttonState = o.buttonState;
    m.closeButtonLabel = o.closeButtonLabel;
    m.customHeight = o.customHeight.has_value()
                         ? o.customHeight
                         : (isTv() ? std::optional<double>(344) : std::nullopt);
    return dialogMessage1(context, body, title, m);
}

Future<void> dialogMessage4(QWidget* context, QWidget* body, const std::optional<QString>& okLabel,
                            const QString& title, DialogMessage4Options o) {
    DialogMessageOptions m;
    m.buttonState = o.buttonState;
    m.customHeight = o.customHeight;
    m.customPadding = o.customPadding;
    m.customWidth = o.customWidth;
    m.isRowButtons = o.isRowButtons;
    m.msgWidgetPadding = o.msgWidgetPadding;
    m.onCancelPressedWithCtx = o.onCancelPressedWithCtx;
    m.onPressed = o.onPressed;
    m.onPressedWithCtx = o.onPressedWithCtx;
    m.topPadding = o.topPadding;
    // `hasCancel` is true here. With no `okLabel` the button reads OK in the row form but 閉じる when
    // stacked, because dialogMessageBase() has a different fallback in each branch.
    return dialogMessageBase(o.cancelButtonLabel, okLabel, context, body, true, title, m);
}

Future<void> showErrorMessage(QWidget* context, const ErrorMessageBase& entry) {
    // An entry with no detail text shows its sub-code string instead.
    const QString message = entry.detail().isEmpty() ? entry.subCodeString() : entry.detail();
    DialogMessage1TextOptions o;
    o.msgCentering = true;
    o.buttonState = CommonButtonState::prior;
    return dialogMessage1Text(context, message, entry.title(), o);
}

Future<bool> showWebDialog(QWidget* context, const QString& address, LaunchMode,
                           const QString& title) {
    if (!isTv()) {
        // Every launch mode ends in the desktop's browser here.
        QUrl url(address, QUrl::StrictMode);
        // Strict parsing refuses malformed text instead of repairing it; such an address is passed
        // on as an empty URL.
        if (!url.isValid()) url = QUrl();
        return makeReadyFuture(openExternalUrl(url, UrlPolicy::web));
    }
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    TextLook look;
    look.font = styleFont(themeOf(context).textTheme.bodyMedium, 16, 600);
    look.color = themeOf(context).textTheme.bodyMedium.color;
    auto* hint = new TextView(QStringLiteral("スマホのカメラで読み取ってください"), look);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    col->addWidget(hint);
    auto* qr = new QrCodeView(address, 200);
    qr->setObjectName(QStringLiteral("webDialogQrCode"));
    col->addWidget(qr, 0, Qt::AlignHCenter);
    Promise<bool> promise;
    // On TV the result is true once the dialog has closed, whether or not the code was read.
    dialogMessage1(context, body, title).whenDone(nullptr, [promise](const Future<void>&) mutable {
        promise.resolve(true);
    });
    return promise.future();
}

// ---------------------------------------------------------------------------------------------

namespace {

class LoadingPanel final : public DialogPanel {
  public:
    LoadingPanel(QWidget* context, const QString& title, const std::optional<QString>& msg)
        : _context(context) {
        _title = new TextView(title, {}, this);
        _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _title->setObjectName(QStringLiteral("loadingDialogTitle"));
        if (msg) {
            _msg = new TextView(*msg, {}, this);
            _msg->setObjectName(QStringLiteral("loadingDialogMessage"));
        }
        _spinner = loadingIndicator(context, this);
    }

    double base() const { return isTv() ? 810.0 : 380.0; }

    double panelWidth(QSize screen) const override {
        return std::min(base() * sizeRatio(static_cast<double>(screen.width())),
                        static_cast<double>(screen.width()));
    }

    void applyMetrics(QSize screen) override {
        _s = sizeRatio(static_cast<double>(screen.width()));
        setCornerRadius(isTv() ? 24 * _s : 0);
        const ThemeData& t = themeOf(_context);
        TextLook tl;
        tl.font = styleFont(t.textTheme.bodyMedium, isTv() ? 30 * _s : 16, 600);
        tl.color = MyAppTheme::colorBTWhite(t);
        _title->setLook(tl);
        if (_msg != nullptr) {
            TextLook ml;
            ml.font = styleFont(t.textTheme.bodyMedium, 12, 500);
            ml.color = MyAppTheme::colorBTWhite(t);
            ml.lineHeight = 1.5;
            _msg->setLook(ml);
        }
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return const_cast<LoadingPanel*>(this)->place(w, false);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

  private:
    int place(int width, bool apply) {
        // The text column is limited to the unscaled base width and centred, so a panel scaled up
        // beyond 380 or 810 gets wider side margins instead of longer lines.
        const int inner = std::min(width, px(base()));
        const int x0 = (width - inner) / 2;
        // At scale 1 a title of 24 and a spinner of 48 give a height of 32 + 24 + 24 + 48 + 28 =
        // 156; a message of 18 adds 10 + 18 + 45 = 73.
        double y = 32 * _s;
        const int th = _title->heightForWidth(inner);
        if (apply) _title->setGeometry(x0, px(y), inner, th);
        y += th + 24 * _s;
        if (_msg != nullptr) {
            const int mw = std::max(0, inner - 50);
            y += 10;
            const int mh = _msg->heightForWidth(mw);
            if (apply) _msg->setGeometry(x0 + 25, px(y), mw, mh);
            y += mh + 45;
        }
        if (apply) _spinner->move((width - _spinner->width()) / 2, px(y));
        y += _spinner->height();
        y += 28 * _s;
        return px(y);
    }

    QPointer<QWidget> _context;
    TextView* _title;
    TextView* _msg = nullptr;
    Spinner* _spinner;
    double _s = 1.0;
};

// A fixed update notice above an optional body and one button. Its corners stay square, since
// applyMetrics() sets no radius.
class BlockingPanel final : public DialogPanel {
  public:
    BlockingPanel(QWidget* context, QWidget* body) : _context(context), _body(body) {
        _text = new TextView(QStringLiteral("最新のファームウェアが見つかりました\n更新を行います"),
                             {}, this);
        _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (_body == nullptr) _body = new QWidget;
        _body->setParent(this);
    }

    void setButton(CommonButton* b) {
        _button = b;
        _button->setParent(this);
    }

    // Static so that dialogBlockingMessage() can size the button before any metrics are applied.
    static double v(QSize screen) { return isTv() ? screen.width() / 1920.0 : 1.0; }

    double panelWidth(QSize screen) const override {
        // 380 is the upper bound on every edition. Only a TV window under about 612 px gets a
        // narrower panel, for example 600 / 1920 * 1192 = 372.5.
        const double w = screen.width() / 1920.0 * 1192.0;
        return isTv() && w < 380.0 ? w : 380.0;
    }

    void applyMetrics(QSize screen) override {
        _v = v(screen);
        TextLook look;
        look.font = styleFont(themeOf(_context).textTheme.bodyMedium, 16, 600, 0);
        look.color = MyAppTheme::colorBTWhite(themeOf(_context));
        _text->setLook(look);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return const_cast<BlockingPanel*>(this)->place(w, false);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

  private:
    int place(int width, bool apply) {
        // At scale 1 a text of 40, an empty body and a button of 48 give 40 + 40 + 24 + 48 + 32 =
        // 184.
        double y = 40 * _v;
        const int th = _text->heightForWidth(width);
        if (apply) _text->setGeometry(0, px(y), width, th);
        y += th + 24 * _v;
        const int bw = widthIn(_body, width);
        const int bh = heightFor(_body, bw);
        if (apply) _body->setGeometry((width - bw) / 2, px(y), bw, bh);
        y += bh;
        // The button is still missing when setInset() first measures the panel; open() measures
        // again with the button in place.
        if (_button != nullptr) {
            const int w = std::min(width, _button->designSize().width());
            if (apply)
                _button->setGeometry((width - w) / 2, px(y), w, _button->designSize().height());
            y += _button->designSize().height();
        }
        y += 32 * _v;
        return px(y);
    }

    QPointer<QWidget> _context;
    TextView* _text;
    QWidget* _body;
    CommonButton* _button = nullptr;
    double _v = 1.0;
};

}  // namespace

DialogOverlay* openLoadingDialog(QWidget* context, const QString& title,
                                 const std::optional<QString>& msg) {
    auto* dialog = new DialogOverlay(context, new LoadingPanel(context, title, msg));
    dialog->setObjectName(QStringLiteral("korvaneLoadingDialog"));
    // There is no button and Escape does nothing, so the dialog stays until close() is called on
    // the returned pointer. The object deletes itself afterwards and also goes with its window, so
    // the pointer must not be used after either.
    dialog->setPopsAllowed(false);
    dialog->open();
    return dialog;
}

Future<void> dialogBlockingMessage(QWidget* context, DialogHandle& handle, QWidget* body) {
    Promise<void> promise;
    auto* panel = new BlockingPanel(context, body);
    auto* dialog = new DialogOverlay(context, panel);
    dialog->setObjectName(QStringLiteral("korvaneBlockingDialog"));
    dialog->setPopsAllowed(false);
    // These margins narrow the panel in small windows: at 390 px wide it gets 390 - 22 = 368
    // instead of 380.
    dialog->setInset(QMargins(11, 24, 11, 24));
    QPointer<DialogOverlay> self(dialog);
    // The handle may outlive the dialog; a call after it has gone does nothing. The update button
    // uses the same callback, so pressing it only closes the dialog, and further work is left to
    // whoever waits on the future.
    handle.close = [self] {
        if (self) self->close();
    };
    CommonButtonOptions o;
    // On a TV screen 1280 px wide the limit is 348 * 1280 / 1920 = 232.
    o.constraintMaxWidth = 348.0 * BlockingPanel::v(screenSizeOf(context));
    CommonButton* update = commonButton(panel, QStringLiteral("更新する"), handle.close, o);
    update->setObjectName(QStringLiteral("dialogOkButton"));
    panel->setButton(update);
    QObject::connect(dialog, &DialogOverlay::closed, [promise]() mutable { promise.resolve(); });
    dialog->open();
    return promise.future();
}

}  // namespace korvane::ui

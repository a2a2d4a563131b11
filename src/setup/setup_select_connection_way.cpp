/*
 * Shows a page with one square tile that leads to the network search, and draws that tile. Two
 * inputs shape it: the connectivity source enables or disables it through _setNetworkAvailable(),
 * and each resize of the page passes through tileScale() to setScale(), which changes its size
 * hint and its picture. A click pushes SetupSearchInWifi only while the page is mounted and the
 * network flag is set.
 */
#include "setup/setup_select_connection_way.h"

#include "app/assets.h"
#include "app/wizard_window_size.h"
#include "host/connectivity.h"
#include "setup/setup_search_in_wifi.h"
#include "ui/local_network_prompt.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvane::setup {

ConnectionWayTile::ConnectionWayTile(const QString& text, const QString& image, QSize imageSize,
                                     QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::enterClicks}, parent),
      _image(assetPath(image)),
      _imageSize(imageSize) {
    setText(text);
    // The label keeps its line break for painting; the accessible name is the same text joined
    // into one line.
    setAccessibleName(QString(text).replace(QLatin1Char('\n'), QString()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The extra 20 pixels are a margin of 10 on each side that does not scale: a = 1 gives 260, a =
// 350 / 412 gives 204 + 20 = 224.
QSize ConnectionWayTile::sizeHint() const {
    const int side = qRound(240 * _a) + 20;
    return {side, side};
}

// With a fixed size policy the layout takes the size from sizeHint(), so it has to be told that
// the hint changed.
void ConnectionWayTile::setScale(double a) {
    _a = a;
    updateGeometry();
    update();
}

void ConnectionWayTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeData& t = ui::themeOf(this);
    // Stays inside the margin counted in sizeHint(): a tile of 260 leaves a box of 260 - 21 = 239.
    const QRectF box = QRectF(rect()).adjusted(10.5, 10.5, -10.5, -10.5);
    const double alpha = isEnabled() ? 1.0 : 0.4;
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if ((isHovered() || isFocused()) && isEnabled()) p.fillPath(path, ui::argb(0xFF202122));
    p.setPen(QPen(ui::withAlphaFactor(t.colorScheme.primary, alpha), isFocused() ? 3 : 1.5));
    p.drawPath(path);

    const QFont f = ui::styleFont(t.textTheme.bodyMedium, 14, 600);
    p.setFont(f);
    const QFontMetrics fm(f);
    // Room for two lines whatever the label holds. The text height ignores the scale; only the gap
    // and the picture shrink with it.
    const int textH = fm.height() * 2;
    const QSizeF img(_imageSize.width() * _a, _imageSize.height() * _a);
    const double gap = 20 * _a;
    const double total = textH + gap + img.height();
    // Centres label, gap and picture as one block: with a font height of 20 and a = 1, the total
    // is 40 + 20 + 80 = 140 and top is 10.5 + (239 - 140) / 2 = 60.
    const double top = box.top() + (box.height() - total) / 2;
    p.setPen(ui::withAlphaFactor(t.colorScheme.primary, alpha));
    p.drawText(QRectF(box.left(), top, box.width(), textH), Qt::AlignCenter, text());
    QPixmap pm(_image);
    if (!pm.isNull()) {
        // Fits the picture without distortion: 300 x 150 in a slot of 120 x 80 becomes 120 x 60.
        // If the image cannot be loaded, the tile shows its label alone.
        QSizeF fit = QSizeF(pm.size()).scaled(img, Qt::KeepAspectRatio);
        p.setOpacity(alpha);
        p.drawPixmap(QRectF(box.center().x() - fit.width() / 2, top + textH + gap, fit.width(),
                            fit.height()),
                     pm, QRectF(pm.rect()));
    }
}

// The limits are exclusive, so exactly 412 already gets the smaller factor. A page of 500 x 400
// gives min(1, 350 / 412), about 0.85.
double SetupSelectConnectionWay::tileScale(double width, double height) {
    const double w = width > 412 ? 1.0 : 399.0 / 412.0;
    const double h = height > 412 ? 1.0 : 350.0 / 412.0;
    return std::min(w, h);
}

SetupSelectConnectionWay::SetupSelectConnectionWay(SetupEnvPtr env, QWidget* parent)
    : SetupPage(std::move(env), AppBar::back, {}, parent) {
    setObjectName(QStringLiteral("SetupSelectConnectionWay"));
    addGap(20);
    addText(QStringLiteral("お使いのチューナーを登録"), 24, 600);
    addGap(20);
    _lanTile =
        new ConnectionWayTile(QStringLiteral("ネットワーク内の\nチューナーを検索する"),
                              QStringLiteral("images/search_tuner.png"), QSize(120, 80), this);
    _lanTile->setObjectName(QStringLiteral("lanSearchTile"));
    _lanTile->setEnabled(false);
    QPointer<SetupSelectConnectionWay> self(this);
    connect(_lanTile, &QAbstractButton::clicked, this, [self] {
        if (self && self->isMounted() && self->_networkAvailable)
            self->pushPage(new SetupSearchInWifi(self->env()));
    });
    addCentred(_lanTile);
    addStretch();

    // The one datagram that lets the system ask for local-network access, then the state of
    // the network: any network up enables the tile, a wired one as well as Wi-Fi.
    QTimer::singleShot(0, this, [] { ui::promptLocalNetworkPermissionOnce(); });
    host::ConnectivitySource* connectivity = this->env()->connectivity;
    // Without a connectivity source the network counts as available, so the tile is not left
    // disabled for good.
    QTimer::singleShot(0, this, [self, connectivity] {
        if (self) self->_setNetworkAvailable(connectivity == nullptr || connectivity->isOnline());
    });
    if (connectivity != nullptr) {
        connect(connectivity, &host::ConnectivitySource::changed, this,
                [this, connectivity] { _setNetworkAvailable(connectivity->isOnline()); });
    }
    // On a TV no sizer is created, and windowSizer() returns null.
    if (!ui::isTv()) _sizer = new WizardWindowSizer(this->env()->window, this);
}

// The flag and the enabled state change together here; the click handler relies on the flag.
void SetupSelectConnectionWay::_setNetworkAvailable(bool available) {
    _networkAvailable = available;
    _lanTile->setEnabled(available);
    _lanTile->update();
}

void SetupSelectConnectionWay::resizeEvent(QResizeEvent* e) {
    SetupPage::resizeEvent(e);
    _lanTile->setScale(tileScale(width(), height()));
}

}  // namespace korvane::setup

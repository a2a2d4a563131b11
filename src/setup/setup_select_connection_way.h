#pragma once

#include "setup/setup_page.h"
#include "ui/interactive_button.h"

namespace korvane {
class WizardWindowSizer;
}

namespace korvane::setup {

// A square choice tile: its text in the primary colour above a picture.
class ConnectionWayTile final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    ConnectionWayTile(const QString& text, const QString& image, QSize imageSize,
                      QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    void setScale(double a);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _image;
    QSize _imageSize;
    double _a = 1.0;
};

// How the tuner is found. The desktop edition offers the LAN search only (no barcode). The
// tile is enabled while a network is up; the page sizes the window like the start page and
// sets the usual minimum back when it goes.
class SetupSelectConnectionWay final : public SetupPage {
    Q_OBJECT
  public:
    explicit SetupSelectConnectionWay(SetupEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] ConnectionWayTile* lanTile() const { return _lanTile; }
    [[nodiscard]] bool isNetworkAvailable() const { return _networkAvailable; }
    [[nodiscard]] WizardWindowSizer* windowSizer() const { return _sizer; }
    // a = min(1 above 412 wide else 399/412, 1 above 412 high else 350/412).
    [[nodiscard]] static double tileScale(double width, double height);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _setNetworkAvailable(bool available);

    ConnectionWayTile* _lanTile = nullptr;
    WizardWindowSizer* _sizer = nullptr;
    bool _networkAvailable = false;
};

}  // namespace korvane::setup

#pragma once

#include <QString>
#include <QWidget>

class QSpacerItem;

namespace korvane::ui {
class TextView;
}

namespace korvane::settings {

// A warning of the remote-viewing pages: a box tinted with the theme's error colour, the
// error mark and a heading at the top, the explanation below. Its sizes follow `ratio`.
class RemoteWarningBox final : public QWidget {
    Q_OBJECT
  public:
    RemoteWarningBox(const QString& heading, const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] const QString& heading() const { return _heading; }
    void setRatio(double ratio);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _heading;
    ui::TextView* _title = nullptr;
    ui::TextView* _text = nullptr;
    QSpacerItem* _markSpace = nullptr;
    double _ratio = 1;
};

}  // namespace korvane::settings

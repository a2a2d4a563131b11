#pragma once

// The licence list ("ライセンス情報"): the packages the app contains and the licence texts of
// the chosen one. From 840 px wide the list and the texts stand side by side, the chosen
// package (the first until one is chosen) highlighted; narrower, a package's texts open over
// the list, and Back returns to it. A resize keeps the open licence. The texts are built a
// slice per loop turn, so a long licence never holds a frame.

#include "settings/license_text_view.h"
#include "ui/license_registry.h"
#include "ui/setting_page_base.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace korvane::ui {
class CommonBackButton;
}

namespace korvane::settings {

// "<n>件のライセンス".
[[nodiscard]] QString licenseCountText(int count);

// The sizes of the licence pages are the desktop's times this: 1 on the desktop, 1.5 times
// the ratio on the TV edition, read from across the room.
[[nodiscard]] double licenseScale(double ratio);

// One package's licence texts: the title block, then per entry a divider and its paragraphs
// (indent -1: a centred bold heading, 16 above; else indented 16 per level, 8 above). The
// paragraphs go into a LicenseTextView a few kilobytes per loop turn; each is laid out as it
// comes and only those in view are drawn, so no turn holds a frame.
class PackageLicenseView final : public QWidget {
    Q_OBJECT
  public:
    // Characters added per loop turn; a longer paragraph goes in over several turns, cut at
    // its line breaks (a single longer line goes in whole).
    static constexpr int kSliceChars = 512;

    PackageLicenseView(QString package, QList<ui::LicenseEntry> entries, bool withBack,
                       QWidget* parent = nullptr);

    [[nodiscard]] const QString& package() const { return _package; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] int builtParagraphs() const { return _built; }
    [[nodiscard]] ui::CommonBackButton* backButton() const { return _back; }
    [[nodiscard]] LicenseTextView* textView() const { return _text; }
    // See licenseScale.
    void setScale(double scale);

  signals:
    void loadedChanged();
    void backRequested();

  private:
    void _step();

    QString _package;
    QList<ui::LicenseEntry> _entries;
    QLabel* _name = nullptr;
    QLabel* _count = nullptr;
    QVBoxLayout* _layout = nullptr;
    LicenseTextView* _text = nullptr;
    QLabel* _progress = nullptr;
    ui::CommonBackButton* _back = nullptr;
    int _entry = 0;
    int _paragraph = 0;
    qsizetype _offset = 0;  // how much of the current paragraph is in
    int _built = 0;
    bool _loaded = false;
};

class PackageTile final : public QAbstractButton {
    Q_OBJECT
  public:
    PackageTile(const QString& name, int count, QWidget* parent = nullptr);
    void setHighlighted(bool on);
    [[nodiscard]] bool highlighted() const { return _highlighted; }
    // See licenseScale.
    void setScale(double scale);
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _count;
    bool _highlighted = false;
    double _scale = 1;
};

class CustomLicensePage final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    static constexpr int kLateralWidth = 840;
    static constexpr int kMasterWidth = 320;

    CustomLicensePage(QString appName, QString versionText, QWidget* parent = nullptr);

    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] const QString& errorText() const { return _error; }
    [[nodiscard]] bool lateral() const { return _lateral; }
    [[nodiscard]] const ui::LicenseData& data() const { return _data; }
    [[nodiscard]] const QList<PackageTile*>& tiles() const { return _tiles; }
    // The package shown, or empty.
    [[nodiscard]] QString openPackage() const;
    [[nodiscard]] PackageLicenseView* detail() const { return _detail; }
    [[nodiscard]] bool detailOpen() const { return _detailOpen; }
    [[nodiscard]] int selectedIndex() const { return _selected; }
    // See licenseScale.
    [[nodiscard]] double scale() const { return _scale; }

  signals:
    void dataLoaded();

  protected:
    [[nodiscard]] Future<bool> onBackPressed() override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _loadedWith(ui::LicenseData data);
    void _failed(const QString& error);
    void _choose(int index);
    void _showDetail(int index);
    void _relayout();
    void _applyScale(double scale);
    [[nodiscard]] int _gutter() const;

    QString _appName;
    QString _version;
    QWidget* _area = nullptr;
    QScrollArea* _master = nullptr;
    QVBoxLayout* _list = nullptr;
    QVBoxLayout* _aboutLayout = nullptr;
    QList<QLabel*> _aboutTexts;
    QLabel* _status = nullptr;
    QPointer<PackageLicenseView> _detail;
    QList<PackageTile*> _tiles;
    ui::LicenseData _data;
    QString _error;
    int _selected = -1;
    bool _detailOpen = false;
    bool _lateral = false;
    bool _loaded = false;
    double _scale = 1;
};

}  // namespace korvane::settings

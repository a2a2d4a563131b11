#pragma once

// The menus under the player's seek bar: the bar's text and icon buttons bound to a menu
// state, the programme information menu with its long description, and the chapter menu
// with a card per chapter whose thumbnail is downloaded once per path.

#include "core/future.h"
#include "player/controls_engine.h"
#include "player/controls_model.h"
#include "ui/interactive_button.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include <QLabel>
class QVBoxLayout;

namespace korvane {

// A text button of the bar: a press opens its menu, or closes it when it is the open one.
class MenuTextButton final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    MenuTextButton(const QString& label, MenuState state, QWidget* parent = nullptr);
    [[nodiscard]] MenuState state() const { return _state; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setMenuEnabled(bool enabled);
    // Down on "番組情報": where the focus goes (the expand button), or nothing.
    std::function<bool()> onDown;
    std::function<void()> noteActivity;
    std::function<void(MenuState)> setMenuState;
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // The press acted; the release must not reach the overlay's tap.
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

  private:
    MenuState _state;
    bool _selected = false;
};

// An icon button of the bar (like, record): a press runs its action; the keys also mark
// its state as the selected one.
class MenuIconButton final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    MenuIconButton(const QString& iconPath, MenuState state, std::function<void()> action,
                   QWidget* parent = nullptr);
    void setIconPath(const QString& path);
    void setMenuEnabled(bool enabled);
    [[nodiscard]] MenuState state() const { return _state; }
    std::function<void()> noteActivity;
    std::function<MenuState()> currentState;
    std::function<void(MenuState)> setMenuState;
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

  private:
    QIcon _icon;
    MenuState _state;
    std::function<void()> _action;
};

// The texts of the programme now playing (filled by the screen from the item).
struct ProgrammeTexts {
    QString title;
    QString range;       // recordings: date, weekday, start and end
    QString shortRange;  // live
    QString channelName;
    QString channelNumber;
    QString genre;
    QString description;
    QString longDescription;        // empty when there is none
    std::optional<qint64> startMs;  // the programme's start, when known
};

// The programme information menu.
class ProgramMenu final : public QWidget {
    Q_OBJECT
  public:
    ProgramMenu(const ProgrammeTexts& texts, bool& showLongDesc, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* expandButton() const { return _expand; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] QWidget* longText() const { return _long; }
    // Up on the expand button goes to "番組情報".
    std::function<void()> focusInfoButton;
    // The long description was shown or hidden.
    std::function<void()> toggled;
    void toggleLongDesc();
    [[nodiscard]] int maxHeight() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

  private:
    void _applyExpand();
    bool& _showLongDesc;
    bool _hasLong = false;
    QScrollArea* _scroll = nullptr;
    QWidget* _expand = nullptr;
    QLabel* _long = nullptr;
};

// Downloads of chapter thumbnails by path: started once per path and kept while the
// screen lives; a failure stays a failure.
class ThumbnailCache final : public QObject {
    Q_OBJECT
  public:
    // Maps an address through the local HLS proxy (identity when not given).
    using AddressMapper = std::function<Future<QString>(const QString&)>;
    explicit ThumbnailCache(AddressMapper mapper = {}, QObject* parent = nullptr);
    [[nodiscard]] Future<std::optional<QByteArray>> get(const QUrl& address);
    [[nodiscard]] int downloadsStarted() const { return _started; }

  private:
    AddressMapper _mapper;
    QNetworkAccessManager _nam;
    QHash<QString, Future<std::optional<QByteArray>>> _byPath;
    int _started = 0;
};

// The address of a chapter's thumbnail beside the item's playlist: the path without its
// last segment, then "thumbnails" and the name. Empty for an empty name or address, and
// for a name that is not a plain file name (a separator, "..", a query or an escape).
[[nodiscard]] QUrl chapterThumbnailUrl(const QString& itemUri, const QString& name);

class ChapterCard;

// The chapter menu: a horizontal row of cards.
class ChapterMenu final : public QWidget {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void(double seconds)> seek;
        std::function<void()> focusSetting;     // Up from a card
        std::function<QUrl(const QUrl&)> sign;  // object-store signing (identity without)
        // The engine's own fetch of the i-th thumbnail; none: fetched beside the playlist.
        std::function<std::optional<Future<std::optional<QByteArray>>>(int)> fetch;
    };
    ChapterMenu(const QList<ChapterCue>& cues, const QStringList& thumbnails,
                const QString& itemUri, ThumbnailCache& cache, Hooks hooks,
                QWidget* parent = nullptr);
    [[nodiscard]] QList<ChapterCard*> cards() const { return _cards; }
    [[nodiscard]] std::optional<int> hoveredIndex() const { return _hovered; }

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

  private:
    friend class ChapterCard;
    void _setHovered(std::optional<int> index);
    Hooks _hooks;
    QList<ChapterCard*> _cards;
    std::optional<int> _hovered;
};

class ChapterCard final : public QWidget {
    Q_OBJECT
  public:
    ChapterCard(ChapterMenu* menu, int index, const ChapterCue& cue, QWidget* parent);
    void setThumbnail(std::optional<QByteArray> bytes);
    [[nodiscard]] bool thumbnailLoading() const { return _loading; }
    [[nodiscard]] bool thumbnailBroken() const { return !_loading && _image.isNull(); }
    [[nodiscard]] bool showsBorder() const;
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // Takes the press so that the release (the tap) comes here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    ChapterMenu* _menu;
    int _index;
    ChapterCue _cue;
    QPixmap _image;
    bool _loading = true;
};

}  // namespace korvane

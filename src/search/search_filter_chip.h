#pragma once

// The drop-down chips of the search results (broadcast wave, genre): a button showing the
// current value whose press opens or closes a menu of entries. A chip holds no filter of its
// own: it shows the value its owner passes and reports a choice, once per choice.

#include "search/broadcast_selector.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QPainter;

namespace korvane::ui {
class MenuController;
}

namespace korvane::search {

// The TV look of a chip's face, shared by the drop-down and the picker chips: a full-width
// rounded button, white with black text while focused.
[[nodiscard]] QSize tvChipFaceSize(const QWidget* face, const QString& text);
void paintTvChipFace(QPainter& p, const QWidget* face, const QString& text, bool focused);
// The desktop chips' drop-down arrow at the face's right end.
void paintChipArrow(QPainter& p, const QWidget* face);

// One entry of a chip's menu.
struct ChipEntry {
    QString text;
    bool enabled = true;  // greyed otherwise; choosing it only closes the menu
    bool checked = false;
    bool checkMarks = true;  // the entry has a check mark column
};

class SearchFilterChip : public QWidget {
    Q_OBJECT
  public:
    SearchFilterChip(QString buttonText, std::vector<ChipEntry> entries,
                     std::function<void(int)> onChosen, bool registersOpenMenu, bool tv,
                     QWidget* parent = nullptr);
    ~SearchFilterChip() override;

    [[nodiscard]] QString buttonText() const { return _buttonText; }
    [[nodiscard]] const std::vector<ChipEntry>& entries() const { return _entries; }
    [[nodiscard]] ui::MenuController* menuController() const { return _menu; }
    [[nodiscard]] QAbstractButton* button() const { return _button; }
    // Follows the menu while the chip registers with the one-open-menu rule.
    [[nodiscard]] bool isOpen() const { return _isOpen; }
    [[nodiscard]] bool isMenuOpen() const;
    // Closes the menu when it is open.
    void menuClose();

  private:
    QString _buttonText;
    std::vector<ChipEntry> _entries;
    ui::MenuController* _menu;
    QAbstractButton* _button = nullptr;
    bool _isOpen = false;
};

// The genre table of the search chips: code -1 is every genre.
struct GenreEntry {
    qint64 code;
    const char* text;
};
[[nodiscard]] const std::vector<GenreEntry>& searchGenreTable();
// "ジャンル" for -1, the table's text, or the empty text for a code without an entry.
[[nodiscard]] QString genreButtonText(qint64 selected);

// The wave chip: `selector` decides its entries.
[[nodiscard]] SearchFilterChip* broadcastWaveFilterChip(
    BroadcastType selected, std::function<void(BroadcastType)> onChanged,
    std::shared_ptr<const BroadcastSelectorConfig> selector, bool tv, QWidget* parent);
// The genre chip (registers with the one-open-menu rule only in the TV layout).
[[nodiscard]] SearchFilterChip* genreFilterChip(qint64 selected,
                                                std::function<void(qint64)> onChanged, bool tv,
                                                QWidget* parent);

// A channel's text in the channel chip: "005 name" (the number padded to three, an absent
// one as "000"; an absent name leaves the trailing space).
[[nodiscard]] QString channelChipText(const QVariantMap& channel);
// The TV layout's channel chip: "すべて" (an empty map), then `channels`; the button shows the
// selected channel's text, or "チャンネル".
[[nodiscard]] SearchFilterChip* channelFilterChip(const QList<QVariantMap>& channels,
                                                  const QVariantMap& selected,
                                                  std::function<void(QVariantMap)> onChanged,
                                                  QWidget* parent);

}  // namespace korvane::search

#pragma once

// A result row of a recording: the recording dot or the new mark, the thumbnail with its
// resume bar, the title, date and length, channel and genre, the like badge, the storage and
// quality, the lock and error marks; a tap plays it (resuming) and its menu likes it, stops its
// recording, plays it from the start or its highlights, opens its details, protects or deletes
// it.

#include "search/search_row_tile.h"
#include "store/recordings/content.h"
#include "vendor/program_likes.h"

#include <QPixmap>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace korvane::search {

class ResumeProgressBar;

class ContentRowTile final : public SearchRowTile {
    Q_OBJECT
  public:
    // Below this window width the status marks move to a fourth line.
    static constexpr int kNarrowWidth = 380;

    ContentRowTile(std::shared_ptr<const SearchRowContext> ctx, store::Content record,
                   QWidget* parent = nullptr);
    ~ContentRowTile() override;

    [[nodiscard]] RowMenu popupMenu() const override;
    [[nodiscard]] RowMenu actionMenu() const override;
    void runOption(ui::PopupMenuOption option) override;

    [[nodiscard]] const store::Content& record() const { return _record; }
    [[nodiscard]] const std::optional<QVariantMap>& contentMap() const { return _map; }
    [[nodiscard]] ContentRowState state() const;
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString dateLine() const;
    [[nodiscard]] QString channelLine() const;
    [[nodiscard]] QString qualityText() const;
    [[nodiscard]] std::optional<QString> likeKey() const;
    // The status marks ("lock", "error") and the line they are drawn on (3 or 4).
    [[nodiscard]] QStringList statusMarks() const;
    [[nodiscard]] int statusLine() const;
    // "recording", "new" or empty.
    [[nodiscard]] QString stateMark() const;
    [[nodiscard]] ResumeProgressBar* resumeBar() const { return _resume; }
    // The play request of a tap or a play entry.
    [[nodiscard]] PlayRequest playRequest(bool highlight, bool resume) const;

  protected:
    void tapped() override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _refresh();
    [[nodiscard]] bool _narrow() const;

    store::Content _record;
    std::optional<QVariantMap> _map;
    std::unique_ptr<vendor::ProgramLikesRecContents> _likes;
    std::optional<QVariantMap> _likesEntry;
    QPixmap _thumbnail;
    QString _thumbnailData;
    ResumeProgressBar* _resume = nullptr;
};

}  // namespace korvane::search

#pragma once

// The cards of the detail page's two related rows: an upcoming broadcast of the series
// (`RelatedEpgCard`) and a recording of the series (`RelatedContentCard`). Each shows its
// marks and offers its actions through the desktop's three-dot menu or, on the TV edition,
// the action menu the card opens when pressed. Every action goes through the app's own
// routines (record now and stop, the reservation dialog and delete, the reservation list,
// playback through the one player request, protect and delete); dialogs and toasts go over
// the row's context widget, and a result that arrives after that widget has gone is dropped.

#include "core/state/provider_scope.h"
#include "detail/item_detail_view.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_info.h"
#include "ui/interactive_button.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::ui {
class ActionMenuItem;
class MenuController;
class PopupMenuButton;
enum class PopupMenuOption;
}  // namespace korvane::ui

namespace korvane::vendor {
class ProgramLikes;
}

namespace korvane::detail {

// What both cards share with their page.
struct RelatedCardContext {
    ProviderScope* scope = nullptr;
    DetailPageEnv env;
    // The widget the cards' dialogs, toasts and pushed pages go over (the rows): it lives as
    // long as the page, so an action that outlives the card still ends where it began.
    QPointer<QWidget> context;
    // The page's like callback, with the new liked flag.
    std::function<void(bool liked)> onToggleLike;
};

// One menu row as the card offers it.
struct RelatedMenuEntry {
    ui::PopupMenuOption option;
    bool enabled = true;
    bool autofocus = false;
    friend bool operator==(const RelatedMenuEntry&, const RelatedMenuEntry&) = default;
};

class RelatedEpgCard final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    RelatedEpgCard(RelatedCardContext context, store::VideoEPGInfoEntity programme,
                   QString tunerUrl, QWidget* parent = nullptr);
    ~RelatedEpgCard() override;

    // A new programme for the same place in the row; the like state starts over when it is
    // another programme.
    void setProgramme(store::VideoEPGInfoEntity programme, QString tunerUrl);
    [[nodiscard]] const store::VideoEPGInfoEntity& programme() const { return _programme; }
    // Recomputes the marks and states from the providers, as a redraw does.
    void refresh();

    [[nodiscard]] bool isOnAir() const { return _onAir; }
    [[nodiscard]] bool isRecording() const { return _recording; }
    [[nodiscard]] bool canRecord() const { return _canRecord; }
    [[nodiscard]] bool isReserved() const { return _reserved; }
    [[nodiscard]] bool isOverlapped() const { return _overlapped; }
    [[nodiscard]] bool isEditable() const { return _editable; }
    [[nodiscard]] const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservation() const {
        return _reservation;
    }
    [[nodiscard]] vendor::ProgramLikes* likes() const { return _likes.get(); }
    [[nodiscard]] bool likesLoaded() const;
    // The time range shown ("" without a scheduled start and end).
    [[nodiscard]] QString timeText() const;
    // The marks shown, as asset paths, left to right.
    [[nodiscard]] QStringList marks() const;

    // The desktop menu's and the TV action menu's rows for the current state.
    [[nodiscard]] QList<RelatedMenuEntry> popupEntries() const;
    [[nodiscard]] QList<RelatedMenuEntry> actionMenuEntries() const;
    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menu; }
    [[nodiscard]] ui::MenuController* actionMenu() const { return _tvMenu; }
    [[nodiscard]] QList<ui::ActionMenuItem*> actionMenuRows() const;
    // Runs a menu entry as choosing it does (a disabled one does nothing).
    void runOption(ui::PopupMenuOption option);

    [[nodiscard]] QSize sizeHint() const override { return {256, 144}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    void _setUp();
    void _toggleTvMenu();
    void _toggleLike();
    void _startRecording();
    void _stopRecording();
    void _showCreateReservationDialog();
    void _showEditReservationDialog();
    void _deleteReservation();
    void _checkOverlapped();
    void _showProgramDetails();
    [[nodiscard]] QWidget* _ctx() const;
    [[nodiscard]] QDateTime _now() const;

    RelatedCardContext _c;
    store::VideoEPGInfoEntity _programme;
    QString _tunerUrl;
    std::optional<QVariantMap> _programmeMap;
    std::unique_ptr<vendor::ProgramLikes> _likes;
    bool _onAir = false;
    bool _recording = false;
    bool _canRecord = true;
    bool _reserved = false;
    bool _overlapped = false;
    bool _editable = false;
    std::optional<dovur::v1::X_ScheduledRecordingItem> _reservation;
    int _generation = 0;
    CardLikeButton* _likeButton = nullptr;
    ui::PopupMenuButton* _menu = nullptr;
    ui::MenuController* _tvMenu = nullptr;
    QList<QPointer<ui::ActionMenuItem>> _tvRows;
};

class RelatedContentCard final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    RelatedContentCard(RelatedCardContext context, QVariantMap content, QWidget* parent = nullptr);
    ~RelatedContentCard() override;

    void setContent(QVariantMap content);
    [[nodiscard]] const QVariantMap& content() const { return _content; }
    void refresh();

    // Derived from the content map at each use.
    [[nodiscard]] double progress() const;
    [[nodiscard]] bool isNewContents() const;
    [[nodiscard]] bool isRecording() const;
    [[nodiscard]] bool isProtected() const;
    [[nodiscard]] bool isCloudRecording() const;
    [[nodiscard]] bool hasError() const;
    [[nodiscard]] qint64 itemServiceId() const;
    // 1 TR, 2 BS, 3 CS ("source"; any other value TR).
    [[nodiscard]] int itemWaveSource() const;
    // The live viewer count of the recording's channel; none without a ranking entry.
    [[nodiscard]] std::optional<qint64> viewerCount() const;
    // The badge's text while recording ("0" without an entry); empty otherwise.
    [[nodiscard]] QString viewerBadge() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QStringList marks() const;
    [[nodiscard]] vendor::ProgramLikes* likes() const { return _likes.get(); }
    [[nodiscard]] bool likesLoaded() const;
    [[nodiscard]] QRect thumbnailRect() const { return {0, 0, 256, 144}; }

    [[nodiscard]] QList<RelatedMenuEntry> popupEntries() const;
    [[nodiscard]] QList<RelatedMenuEntry> actionMenuEntries() const;
    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menu; }
    [[nodiscard]] ui::MenuController* actionMenu() const { return _tvMenu; }
    [[nodiscard]] QList<ui::ActionMenuItem*> actionMenuRows() const;
    void runOption(ui::PopupMenuOption option);

    [[nodiscard]] QSize sizeHint() const override { return {256, 234}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    void _toggleTvMenu();
    void _toggleLike();
    void _play(bool highlight, bool resume);
    void _protectContents();
    void _deleteContents();
    void _showProgramDetails();
    void _loadThumbnail();
    [[nodiscard]] QWidget* _ctx() const;

    RelatedCardContext _c;
    QVariantMap _content;
    std::unique_ptr<vendor::ProgramLikes> _likes;
    QPixmap _thumbnail;
    QString _thumbnailText;
    bool _thumbnailPress = false;
    CardLikeButton* _likeButton = nullptr;
    ui::PopupMenuButton* _menu = nullptr;
    ui::MenuController* _tvMenu = nullptr;
    QList<QPointer<ui::ActionMenuItem>> _tvRows;
};

}  // namespace korvane::detail

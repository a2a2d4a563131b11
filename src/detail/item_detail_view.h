#pragma once

// The programme detail page: one broadcast programme, recording or ranked programme with its
// title block (title, information lines, status line, parameter row, likes and ranking
// figure, action buttons, thumbnail) and its description, in the desktop's wide and narrow
// arrangements and the TV edition's focus-driven page. The page is rebuilt whenever what it
// shows changes (reservations, the recording in progress, the connected tuner, likes, live
// thumbnails) and closes back to its navigator's first route when the tuner connection goes.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "detail/item_detail_model.h"
#include "dovur/v1/dovur.pb.h"
#include "store/recordings/content_resume.h"
#include "tuner/state_reader.h"
#include "ui/interactive_button.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

class QPainter;

namespace korvane::vendor {
class ProgramLikes;
}

namespace korvane::detail {

class RelatedItems;
class RelatedRowsView;

// What the page asks of the app around it; the composition root fills it.
struct DetailPageEnv {
    // The one open-the-player request of the app.
    std::function<void(const OpenPlayerRequest&)> openVideoPlayer;
    // The origin of the web search page of "検索する" (https).
    QString searchSiteBase;
    // The page's clock (tests move it); none: the system clock.
    std::function<QDateTime()> now;
};

// Opens live playback of a channel map through the env's player request (the wave's channel
// list as the zapping list). Only an http address on the connected tuner (or on loopback, the
// tunnel's and the local proxy's mappings) reaches the player; another is refused with a toast
// over `context` and logged by scheme only. True when the request went.
bool livePlay(const DetailPageEnv& env, const QString& tunerUrl, const QVariantMap& item,
              const QList<QVariantMap>& channels, QWidget* context);
// The same for a recording, with its zapping list and the highlight and resume flags.
bool contentPlay(const DetailPageEnv& env, const QString& tunerUrl, const QVariantMap& item,
                 const QList<QVariantMap>& surrounding, bool highlight, bool resume,
                 QWidget* context);

// The like button beside the title: the liked or not-liked icon and the count. It presses
// only once the likes have loaded.
class LikeButton final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    LikeButton(ProviderScope& scope, vendor::ProgramLikes* likes, bool recording,
               QWidget* parent = nullptr);
    [[nodiscard]] qint64 count() const;
    [[nodiscard]] bool isLiked() const;
    [[nodiscard]] bool isLoaded() const;
    [[nodiscard]] QString iconPath() const;
    [[nodiscard]] QSize sizeHint() const override;

  signals:
    // A like or unlike has been answered (or refused) and the state may have changed.
    void toggled();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _toggleLike();
    void _paintTv(QPainter& p);
    ProviderScope& _scope;
    vendor::ProgramLikes* _likes;
    bool _recording;
    bool _busy = false;
};

// The count badge of the related cards: icon and count, read live from the likes object.
class CardLikeButton final : public QWidget {
    Q_OBJECT
  public:
    explicit CardLikeButton(vendor::ProgramLikes* likes, QWidget* parent = nullptr);
    [[nodiscard]] qint64 count() const;
    [[nodiscard]] bool isLiked() const;
    [[nodiscard]] QSize sizeHint() const override { return {45, 16}; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    vendor::ProgramLikes* _likes;
};

// Shows its child with the click cursor and, while the pointer is over it, a 4-pixel border
// in the given colour around the child's edge (over it, taking no pointer events).
class HoverBorderWrapper final : public QWidget {
    Q_OBJECT
  public:
    HoverBorderWrapper(QWidget* child, QColor borderColor, QWidget* parent = nullptr);
    [[nodiscard]] bool hovered() const { return _hovered; }

  protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

  private:
    class Border;
    QColor _color;
    bool _hovered = false;
    QWidget* _border = nullptr;
};

// One action button: its icon only, filled or outlined, with the hover and focus looks of
// its layout.
class ActionButtonWidget final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    ActionButtonWidget(const ActionButtonInfo& info, double width, bool tvLayout,
                       QWidget* parent = nullptr);
    [[nodiscard]] const ActionButtonInfo& info() const { return _info; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

  private:
    ActionButtonInfo _info;
    double _width;
    bool _tv;
};

class ItemDetailView final : public QWidget {
    Q_OBJECT
  public:
    ItemDetailView(ProviderScope& scope, ItemDetailRequest request, DetailPageEnv env,
                   QWidget* parent = nullptr);
    ~ItemDetailView() override;

    [[nodiscard]] const ItemDetailRequest& request() const { return _request; }
    [[nodiscard]] const DisplayModel& model() const { return _model; }
    // What the last build decided.
    [[nodiscard]] bool isWideLayout() const { return _wide; }
    [[nodiscard]] const QList<ActionButtonInfo>& actionButtons() const { return _buttons; }
    [[nodiscard]] const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservationItem()
        const {
        return _reservationItem;
    }
    [[nodiscard]] bool hasOverlap() const { return _hasOverlap; }
    [[nodiscard]] const std::optional<QVariantMap>& recordingContent() const {
        return _recordingContent;
    }
    [[nodiscard]] bool descriptionExpanded() const { return _descriptionExpanded; }
    [[nodiscard]] vendor::ProgramLikes* likes() const { return _likes.get(); }
    [[nodiscard]] bool likeButtonVisible() const;
    // The ranking figure's label and count, when the page has one.
    [[nodiscard]] std::optional<std::pair<QString, qint64>> rankingFigure() const;
    [[nodiscard]] bool hasThumbnail() const;
    [[nodiscard]] bool isLiveContents() const;
    [[nodiscard]] int buildCount() const { return _builds; }
    [[nodiscard]] QPlainTextEdit* titleView() const { return _titleView; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    // The related programmes and recordings below the description.
    [[nodiscard]] RelatedItems* relatedItems() const { return _related; }
    [[nodiscard]] RelatedRowsView* relatedRows() const { return _relatedRows; }

    // The title's context menu for the current selection ("検索する", "コピーする"; none
    // without a selection) and its entries.
    [[nodiscard]] QStringList titleMenuEntries() const;
    void runTitleMenuEntry(const QString& entry);

    // Runs an action as its button would (the button's own widget as the context).
    void runAction(DetailAction action);
    // Builds now instead of at the next turn of the loop.
    void rebuildNow();

  signals:
    // A build finished (tests wait for it).
    void built();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _scheduleRebuild();
    void _build();
    void _findReservationItem();
    [[nodiscard]] QDateTime _now() const;
    [[nodiscard]] QString _tunerUrl() const;
    [[nodiscard]] double _windowWidth() const;
    [[nodiscard]] StateReaderPtr _reader();
    [[nodiscard]] QWidget* _context(QWidget* preferred);
    void _closeToFirstRoute();
    void _closePage();

    QWidget* _buildTitleBlock(bool tv);
    QWidget* _buildTitle(bool tv);
    QWidget* _buildInfo();
    QWidget* _buildStatusLine(bool tv);
    QWidget* _buildParams();
    QWidget* _buildLikesRow();
    QWidget* _buildActionButtons(bool tv);
    QWidget* _buildThumbnail(QSize box);
    QWidget* _buildDescription(bool tv);

    void _resumePlay() { _playContent(false, true); }
    void _playFromStart() { _playContent(false, false); }
    void _playHighlight() { _playContent(true, false); }
    void _playContent(bool highlight, bool resume);
    void _livePlay();
    void _reserveItem(QWidget* context);
    void _editReserveItem(QWidget* context);
    void _deleteReservation(QWidget* context);
    void _startRecording(QWidget* context);
    void _stopRecording(QWidget* context);
    void _showTitleMenu(const QPoint& pos);

    ProviderScope& _scope;
    ItemDetailRequest _request;
    DetailPageEnv _env;
    StateReaderPtr _readerPtr;
    DisplayModel _model;
    std::unique_ptr<vendor::ProgramLikes> _likes;
    std::optional<dovur::v1::X_ScheduledRecordingItem> _reservationItem;
    bool _hasOverlap = false;
    std::optional<QVariantMap> _recordingContent;
    std::optional<store::RecordExMessage> _recordExMessage;
    QList<ActionButtonInfo> _buttons;
    bool _descriptionExpanded = false;
    bool _wide = false;
    bool _narrowButtons = false;
    int _builds = 0;
    bool _closing = false;
    QTimer _rebuild;
    QScrollArea* _scroll = nullptr;
    // The scrolled content: the rebuilt part (`_body`), then the related rows, which live as
    // long as the page so that their scroll, focus and running actions survive a rebuild.
    QWidget* _holder = nullptr;
    QVBoxLayout* _holderLayout = nullptr;
    QWidget* _bottomGap = nullptr;
    QWidget* _body = nullptr;
    RelatedItems* _related = nullptr;
    RelatedRowsView* _relatedRows = nullptr;
    QPlainTextEdit* _titleView = nullptr;
    QWidget* _descriptionToggle = nullptr;
    QString _pendingFocus;
};

}  // namespace korvane::detail

#pragma once

// The live programme card of the home feed's live sections: one programme on air now, from
// the live viewer ranking, the user's channel that carries it, or both. `LiveItemCard` is
// the narrow form (the rows and the top section's narrow layout), `LiveItemCardWide` the top
// section's wide form; both share every behaviour.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"
#include "home/home_clock.h"
#include "home/like_count_widget.h"
#include "home/live_ranking.h"
#include "ui/interactive_button.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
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

namespace korvane::home {

// The detail page kinds the live cards open.
enum class LiveDetailKind {
    channelProgram,
    liveRanking,
    reservedRanking,
    playedRanking,
    recProgram
};

// What the live cards ask of the feed and the subsystems around it.
struct LiveCardHooks {
    // Plays a channel live: liveUrl ("target_uri"), liveId ("key"), the wave and that
    // wave's viewed channels.
    std::function<void(const QString& liveUrl, const QString& liveId, WaveSource ws,
                       const QList<QVariantMap>& chList)>
        onSelectChannel;
    // Record now (the store's recording start with its dialogs); true when started.
    std::function<void(const QVariantMap& channel, bool engaged, QWidget* context,
                       std::function<void(bool)> done)>
        startRecording;
    // Stops the given recording; true when stopped.
    std::function<void(const dovur::v1::X_ScheduledRecordingItem& item, QWidget* context,
                       std::function<void(bool)> done)>
        stopRecording;
    // Whether a points-programme user is signed in (a new like then claims its missions).
    std::function<bool()> pointsSignedIn;
    // Opens the detail page.
    std::function<void(LiveDetailKind kind, const QVariantMap& item,
                       const std::optional<RankingInfo>& ranking, QWidget* context)>
        showDetail;
};

struct LiveCardContext {
    ProviderScope* scope = nullptr;
    HomeClock* clock = nullptr;
    const LiveCardHooks* hooks = nullptr;
    QString tunerUrl;
};

struct LiveCardInputs {
    std::optional<RankingInfo> rankingInfo;
    std::optional<QVariantMap> channel;
    bool isTunerlessMode = false;
    bool isTopCard = false;  // narrow only
    bool isFirst = false;    // narrow only
};

class LiveItemCard : public ui::InteractiveButton {
    Q_OBJECT
  public:
    LiveItemCard(LiveCardContext context, LiveCardInputs inputs, bool wide,
                 QWidget* parent = nullptr);
    ~LiveItemCard() override;

    // New inputs from the section; the like state is kept when they show the same programme.
    void setInputs(LiveCardInputs inputs);

    [[nodiscard]] bool isWide() const { return _wide; }
    [[nodiscard]] const LiveCardInputs& inputs() const { return _in; }
    // What the card derives (see the card's description).
    [[nodiscard]] qint64 tsId() const;
    [[nodiscard]] qint64 serviceId() const;
    [[nodiscard]] qint64 networkId() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QString channelName() const;
    [[nodiscard]] QStringList liveWords() const;
    [[nodiscard]] bool isRecording() const { return _isRecording; }
    [[nodiscard]] bool canRecord() const { return _canRecord; }
    [[nodiscard]] QString likesKey() const;
    [[nodiscard]] LikeState likeState() const;
    [[nodiscard]] bool hasLikes() const { return _programLikes != nullptr; }
    // The picture drawn: "thumbnail", "logo", "default" or "genre:<path>".
    [[nodiscard]] QString pictureSource() const;
    [[nodiscard]] ui::PopupMenuButton* menuButton() const { return _menu; }
    // The TV edition's action menu anchored on the card (none elsewhere) and the rows of its
    // last opening.
    [[nodiscard]] ui::MenuController* actionMenu() const { return _tvMenu; }
    [[nodiscard]] QList<ui::ActionMenuItem*> actionMenuRows() const;
    // The rows of the desktop pop-up and of the TV action menu.
    [[nodiscard]] QList<ui::PopupMenuOption> popupOptions() const;
    [[nodiscard]] QList<ui::PopupMenuOption> actionMenuOptions() const;
    void runOption(ui::PopupMenuOption option);

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _onPressed();
    void _toggleTvMenu();
    void _selectChannel();
    void _initProgramLikes();
    void _refreshRecording();
    void _toggleLike();
    void _startRecording();
    void _stopRecording();
    void _showProgramDetail();
    void _reloadThumbnail();
    [[nodiscard]] double _ratio() const;
    [[nodiscard]] bool _tv() const;

    LiveCardContext _ctx;
    LiveCardInputs _in;
    bool _wide;
    bool _isRecording = false;
    bool _canRecord = false;
    std::unique_ptr<vendor::ProgramLikes> _programLikes;
    QByteArray _thumbnail;
    QPixmap _thumbnailPixmap;
    QPixmap _logoPixmap;
    ui::PopupMenuButton* _menu = nullptr;
    ui::MenuController* _tvMenu = nullptr;
    QList<QPointer<ui::ActionMenuItem>> _tvRows;
};

}  // namespace korvane::home

#pragma once

// The home feed's live sections: the top section with the most-watched terrestrial programme
// over its background picture, the now-hot row with the next ten, the BS/CS row, and the
// pieces they share (the background, the first-connection placeholder with its shimmer) and
// the page shown while offline.

#include "home/live_item_card.h"
#include "home/live_ranking.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace korvane::ui {
class HorizontalScrollButtons;
}

namespace korvane::home {

// Fills its parent with an asset picture scaled to cover (a gradient of the trend's colours
// where the picture cannot be read) and lays its child over it.
class VideoBackground final : public QWidget {
    Q_OBJECT
  public:
    explicit VideoBackground(QWidget* parent = nullptr);
    void setPicture(const QString& assetPath);
    [[nodiscard]] const QString& picture() const { return _path; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _path;
    QPixmap _pixmap;
};

// A white box under a sweeping highlight (every 1.5 s, without end) at opacity 0.15: stands
// in for a card or a title while the app first connects.
class ConnectionStateCardItem final : public QWidget {
    Q_OBJECT
  public:
    ConnectionStateCardItem(int width, int height, QWidget* parent = nullptr);
    [[nodiscard]] double phase() const { return _phase; }
    [[nodiscard]] QSize sizeHint() const override { return _size; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QSize _size;
    double _phase = 0;
    QVariantAnimation _sweep;
};

// Shared by the three sections.
class LiveSectionBase : public QWidget {
    Q_OBJECT
  public:
    LiveSectionBase(LiveCardContext context, QWidget* parent);
    [[nodiscard]] bool firstConnecting() const;
    [[nodiscard]] bool tunerless() const;
    [[nodiscard]] QList<LiveItemCard*> cards() const;
    void setTunerUrl(const QString& url) { _ctx.tunerUrl = url; }
    virtual void rebuild() = 0;

  protected:
    void _scheduleRebuild();
    LiveCardContext _ctx;
    QTimer _rebuildSoon;
};

class HomeSectionHotTrendLive final : public LiveSectionBase {
    Q_OBJECT
  public:
    HomeSectionHotTrendLive(LiveCardContext context, QWidget* parent = nullptr);
    void rebuild() override;
    [[nodiscard]] bool isWideLayout() const;
    [[nodiscard]] ContentsTrending trending() const { return _trending; }
    [[nodiscard]] VideoBackground* background() const { return _bg; }

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    VideoBackground* _bg;
    ContentsTrending _trending = ContentsTrending::nowHot;
    bool _builtWide = false;
};

// The now-hot row (`bscs` false) and the BS/CS row (`bscs` true).
class HomeSectionLiveRow final : public LiveSectionBase {
    Q_OBJECT
  public:
    HomeSectionLiveRow(LiveCardContext context, bool bscs, QWidget* parent = nullptr);
    void rebuild() override;
    [[nodiscard]] bool showsAll() const { return _showAll; }
    [[nodiscard]] QAbstractButton* showAllButton() const { return _showAllButton; }
    [[nodiscard]] QScrollArea* row() const { return _row; }
    [[nodiscard]] int placeholderCount() const;

  private:
    bool _bscs;
    bool _showAll = false;
    QScrollArea* _row;
    QWidget* _header;
    QPointer<QAbstractButton> _showAllButton;
};

// The page the home view shows while offline.
class OfflineView final : public QWidget {
    Q_OBJECT
  public:
    explicit OfflineView(QWidget* parent = nullptr);
};

}  // namespace korvane::home

#pragma once

// One page of the special-list carousel: the programme's name, its air time and the title
// of the guide programme it was matched to.

#include "store/guide/special_list.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace korvane::home {

class SpecialItemCard final : public QWidget {
    Q_OBJECT
  public:
    // `onOpen` is called on a click when the programme has a guide match and the app has a
    // tuner.
    SpecialItemCard(store::SpecialProgram program, bool tunerless, std::function<void()> onOpen,
                    QWidget* parent = nullptr);

    [[nodiscard]] const store::SpecialProgram& program() const { return _program; }
    [[nodiscard]] bool opensOnClick() const;
    [[nodiscard]] QString titleText() const;
    // The air time: the matched programme's range, else the list's own start.
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] QString subtitleText() const;
    [[nodiscard]] bool hovered() const { return _hovered; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    store::SpecialProgram _program;
    std::optional<store::VideoEPGInfoEntity> _epgInfo;
    bool _tunerless;
    std::function<void()> _onOpen;
    bool _hovered = false;
    QVariantAnimation _shade;
};

}  // namespace korvane::home

#pragma once

#include <QLineEdit>

#include <functional>

namespace korvane::ui {

// The four-digit PIN field (200 x 38, obscured with "•"). Every edit is cleaned in this order:
// an input-method composition is committed at once, full-width digits become ASCII digits,
// everything but 0-9 is dropped, and at most four digits are kept (a fifth is refused).
class PINInput final : public QLineEdit {
    Q_OBJECT
  public:
    explicit PINInput(std::function<void(const QString&)> onChanged = {},
                      QWidget* parent = nullptr);

    // The cleaning of one edit from `oldText` to `newText`.
    [[nodiscard]] static QString formatEdit(const QString& oldText, const QString& newText);
    // Full-width ０-９ (U+FF10..U+FF19) to 0-9.
    [[nodiscard]] static QString fullWidthToHalfWidthDigits(const QString& text);

    [[nodiscard]] QString hintText() const { return QStringLiteral("半角数字4ケタ"); }
    [[nodiscard]] QFont hintFont() const;

  protected:
    void inputMethodEvent(QInputMethodEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    friend class PinValidator;
    QString _last;
    std::function<void(const QString&)> _onChanged;
};

}  // namespace korvane::ui

#pragma once

// A result row of two lines (a title and a grey detail line), with a hover colour on the
// desktop: the trend words' rows, and the plain rows the result lists show.

#include "ui/interactive_button.h"

#include <QString>

namespace korvane::search {

class SearchPlainRow final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    SearchPlainRow(QString title, QString detail, QWidget* parent = nullptr);
    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] const QString& detail() const { return _detail; }
    // The title may take two lines (the trend words).
    void setTwoLineTitle(bool twoLines) { _twoLines = twoLines; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString _title;
    QString _detail;
    bool _twoLines = false;
};

}  // namespace korvane::search

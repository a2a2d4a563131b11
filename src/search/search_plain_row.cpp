/*
 * Paints a clickable row by hand: a title of one or two lines and, below it, an optional detail
 * line, centred together as one block. paintEvent measures the block first, then moves y down past
 * each line it draws.
 */
#include "search/search_plain_row.h"

#include "ui/ui_env.h"

#include <QPainter>
#include <QTextLayout>

namespace korvane::search {

// The texts are painted rather than set on the button, so the title is given to accessibility
// tools explicitly.
SearchPlainRow::SearchPlainRow(QString title, QString detail, QWidget* parent)
    : ui::InteractiveButton({.focusPolicy = Qt::NoFocus}, parent),
      _title(std::move(title)),
      _detail(std::move(detail)) {
    setAccessibleName(_title);
}

void SearchPlainRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ThemeData& theme = ui::themeOf(this);
    if (isHovered() && ui::isDesktop()) p.fillRect(rect(), ui::argb(0xFF1E1F24));
    const QFont tf = ui::styleFont(theme.textTheme.bodyMedium, 15, 600);
    const QFont df = ui::styleFont(theme.textTheme.bodyMedium, 12, 400);
    const QFontMetrics tm(tf);
    const QFontMetrics dm(df);
    const int x = 16;
    const int w = std::max(0, width() - 2 * x);
    const int lines = _twoLines ? 2 : 1;
    // With a title line of 20 px and a detail line of 16 px, two title lines make 40 + 4 + 16 =
    // 60, so a row 80 px high starts at y = 10.
    const int textH = tm.height() * lines + 4 + (_detail.isEmpty() ? 0 : dm.height());
    int y = std::max(0, (height() - textH) / 2);
    p.setFont(tf);
    p.setPen(ui::argb(0xFFFFFFFF));
    if (lines == 1) {
        p.drawText(QRect(x, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(_title, Qt::ElideRight, w));
        y += tm.height();
    } else {
        // Up to two lines, the second cut with an ellipsis.
        QTextLayout layout(_title, tf);
        layout.beginLayout();
        int drawn = 0;
        int used = 0;
        QString second;
        for (QTextLine line = layout.createLine(); line.isValid() && drawn < 2;
             line = layout.createLine()) {
            // Setting the width is what breaks the line; textLength means nothing before it, and
            // the next createLine continues from that break.
            line.setLineWidth(w);
            if (drawn == 0) {
                used = line.textLength();
            } else {
                // Takes the whole rest of the title, not just the second line, so that elidedText
                // can tell that text is left over and add the ellipsis.
                second = _title.mid(used);
            }
            ++drawn;
        }
        layout.endLayout();
        p.drawText(QRect(x, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   _title.left(used));
        y += tm.height();
        // Empty when the title fits on one line; y then stays put and the detail follows directly
        // below.
        if (!second.isEmpty()) {
            p.drawText(QRect(x, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       tm.elidedText(second, Qt::ElideRight, w));
            y += tm.height();
        }
    }
    if (!_detail.isEmpty()) {
        y += 4;
        p.setFont(df);
        p.setPen(ui::argb(0xFFA2A4AA));
        p.drawText(QRect(x, y, w, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(_detail, Qt::ElideRight, w));
    }
}

}  // namespace korvane::search

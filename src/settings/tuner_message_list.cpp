/*
 * Holds the rows of a notice list and swaps between them and a single line of text when there are
 * none. Subclasses pass their records to showRecords(), which reuses or creates rows and hands the
 * result to _setRows(). That method alone changes the layout, _items and which of the two boxes is
 * visible.
 */
#include "settings/tuner_message_list.h"

#include "app/themes.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvane::settings {

TunerMessageList::TunerMessageList(SettingsEnvPtr env, std::optional<DiscoveredDevice> tuner,
                                   const QString& title, const QString& emptyText, QWidget* parent)
    : TunerSettingBase(std::move(env), title, parent), _tuner(std::move(tuner)) {
    _list = new ui::SettingList;
    setBody(_list);
    _rowsBox = _list->add(new QWidget);
    auto* rows = new QVBoxLayout(_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto* emptyBox = _list->add(new QWidget);
    auto* line = new QHBoxLayout(emptyBox);
    const bool tv = ui::isTv();
    _empty = new ui::TextView(emptyText, {}, emptyBox);
    _empty->setObjectName(QStringLiteral("emptyLine"));
    line->addWidget(_empty);
    followRatio([this, line, tv](double r) {
        line->setContentsMargins(qRound((tv ? 32 : 16) * r), 0, qRound((tv ? 32 : 16) * r), 0);
        ui::TextLook look;
        look.color = ui::argb(0xFFA2A4AA);
        look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, tv ? 20 * r : 12, 400);
        _empty->setLook(look);
    });
    _list->addStretch();
    // Starts with the empty line; needs both boxes and the row layout to exist.
    _setRows({});
}

TunerMessageItem::Calls TunerMessageList::rowCalls() { return {reader(), uiContext()}; }

void TunerMessageList::_setRows(const QList<TunerMessageItem*>& rows) {
    auto* layout = static_cast<QVBoxLayout*>(_rowsBox->layout());
    for (TunerMessageItem* old : _items) {
        if (!rows.contains(old)) {
            // Taken out at once, since deleteLater() leaves the row in the layout for now and
            // would shift the indexes compared below.
            layout->removeWidget(old);
            old->deleteLater();
        }
    }
    for (int i = 0; i < rows.size(); ++i) {
        // A new row has index -1 and is inserted, which also gives it its parent. From A, B to A,
        // C, only C is placed.
        if (layout->indexOf(rows.at(i)) != i) {
            layout->removeWidget(rows.at(i));
            layout->insertWidget(i, rows.at(i));
        }
        rows.at(i)->show();
    }
    _items = rows;
    _rowsBox->setVisible(!rows.isEmpty());
    _empty->parentWidget()->setVisible(rows.isEmpty());
}

}  // namespace korvane::settings

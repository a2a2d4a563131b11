#pragma once

// The frame of a list of the tuner's notices: one row per message, in the tuner's order,
// or a single grey line at the top when there is none (not loaded yet, a failed call, an
// empty list). A reload gives the rows there already their new record and keeps whether
// they are expanded.

#include "core/discovered_device.h"
#include "settings/tuner_message_item.h"
#include "settings/tuner_setting_base.h"

#include <QList>

#include <functional>
#include <optional>

namespace korvane::ui {
class SettingList;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

class TunerMessageList : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerMessageList(SettingsEnvPtr env, std::optional<DiscoveredDevice> tuner,
                     const QString& title, const QString& emptyText, QWidget* parent = nullptr);

    [[nodiscard]] const QList<TunerMessageItem*>& items() const { return _items; }
    [[nodiscard]] ui::TextView* emptyLine() const { return _empty; }
    // Loads finished since the page opened.
    [[nodiscard]] int loads() const { return _loads; }

  protected:
    [[nodiscard]] const std::optional<DiscoveredDevice>& tuner() const { return _tuner; }
    // What a row is given to reach the tuner.
    [[nodiscard]] TunerMessageItem::Calls rowCalls();

    // One row of type Item per record.
    template <class Item, class Records>
    void showRecords(const Records& records, std::function<void()> onUpdateReadFlag) {
        QList<TunerMessageItem*> rows;
        for (int i = 0; i < records.size(); ++i) {
            auto* row = i < _items.size() ? qobject_cast<Item*>(_items.at(i)) : nullptr;
            if (row != nullptr) {
                row->setRecord(records.Get(i));
            } else {
                row = new Item(records.Get(i), onUpdateReadFlag, *_tuner, rowCalls());
            }
            rows.append(row);
        }
        _setRows(rows);
    }
    void finishLoad() { ++_loads; }

  private:
    void _setRows(const QList<TunerMessageItem*>& rows);

    std::optional<DiscoveredDevice> _tuner;
    ui::SettingList* _list = nullptr;
    QWidget* _rowsBox = nullptr;
    ui::TextView* _empty = nullptr;
    QList<TunerMessageItem*> _items;
    int _loads = 0;
};

}  // namespace korvane::settings

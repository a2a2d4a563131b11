#pragma once

#include "ui/tv_on_screen_keyboard.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {

// Moves the highlight onto the key labelled `label` with the arrow keys, as a remote would.
inline void goToKey(ui::TvOnScreenKeyboard* kb, const QString& label) {
    const ui::KeyboardKey* target = nullptr;
    for (const ui::KeyboardKey& k : kb->keys())
        if (k.label == label) target = &k;
    ASSERT_NE(target, nullptr) << label.toStdString();
    const int row = target->row;
    const int column = target->column;
    for (int guard = 0; guard < 40 && kb->currentKey().label != label; ++guard) {
        const ui::KeyboardKey& at = kb->currentKey();
        QTest::keyClick(kb, at.row < row         ? Qt::Key_Down
                            : at.row > row       ? Qt::Key_Up
                            : at.column < column ? Qt::Key_Right
                                                 : Qt::Key_Left);
    }
    ASSERT_EQ(kb->currentKey().label, label);
}

// Goes to each key of `labels` in turn and presses OK on it.
inline void pressKeys(ui::TvOnScreenKeyboard* kb, const QStringList& labels) {
    for (const QString& label : labels) {
        goToKey(kb, label);
        QTest::keyClick(kb, Qt::Key_Return);
    }
}

}  // namespace korvane::test

#pragma once

// The texts of a recording's failure bits and the status line that shows one.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

namespace korvane::reservations {

// One text per set bit, in the fixed order of the causes; bits without a cause give none.
// `cloud`: the reservation or recording uses the cloud store; `partial`: the words speak of
// an existing recording (interrupted, partly made) instead of one that was not made.
[[nodiscard]] QStringList recordMessageForRS(std::uint32_t failBits, bool cloud, bool partial);

// A status line: the error icon (only for an error), a 5 px gap, and the message in at
// most two lines.
class RecordStateMessage final : public QWidget {
    Q_OBJECT
  public:
    RecordStateMessage(bool isError, const QString& message, QWidget* parent = nullptr);
    [[nodiscard]] bool isError() const { return _isError; }
    [[nodiscard]] const QString& message() const { return _message; }

  private:
    bool _isError;
    QString _message;
};

}  // namespace korvane::reservations

#pragma once

// One row of the tuner's notices: "既読" or "未読" and the date over the message, an arrow at
// the right. Collapsed the row is 69 high and shows at most two lines of the message, cut to
// its first 20 characters; expanded it shows the whole message. Expanding an unread message
// marks it read on the tuner (the whole record goes back with the read flag) and then runs
// the row's callback, which reloads the list.
//
//   TunerMessageItem          the row
//   ├─ EmmMailItem            a broadcaster's mail (CdsUpdateObjectEmmMail)
//   └─ ReceiverMessageItem    a message of the receiver (CdsUpdateObjectReceiverMessage)

#include "core/discovered_device.h"
#include "core/future.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/state_reader.h"
#include "ui/interactive_button.h"

#include <google/protobuf/timestamp.pb.h>

#include <QString>

#include <functional>

namespace korvane::settings {

// A message as a row shows it.
struct TunerMessageData {
    bool read = false;
    // A tuner time (Japan wall clock carried as if UTC).
    google::protobuf::Timestamp date;
    QString message;
};

class TunerMessageItem : public ui::InteractiveButton {
    Q_OBJECT
  public:
    // What a row needs to reach the tuner: its calls' state reader and where their failure
    // toasts go.
    struct Calls {
        StateReaderPtr reader;
        UiContext context;
    };

    TunerMessageItem(TunerMessageData data, std::function<void()> onUpdateReadFlag,
                     DiscoveredDevice tuner, Calls calls, QWidget* parent = nullptr);

    [[nodiscard]] const TunerMessageData& data() const { return _data; }
    [[nodiscard]] bool expanded() const { return _expanded; }
    // "既読 2026/12/28" or "未読 2026/12/28".
    [[nodiscard]] QString headerText() const;
    // The message as the row shows it now.
    [[nodiscard]] QString shownText() const;
    // A tap: flips expanded; an unread message that opens is marked read first.
    void toggle();

    // The longest message a collapsed row shows whole, in UTF-16 code units.
    static constexpr int kCollapsedLength = 20;
    [[nodiscard]] static QString collapsedText(const QString& message);
    // The date of a tuner time, "yyyy/MM/dd" in Japan.
    [[nodiscard]] static QString dateText(const google::protobuf::Timestamp& date);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    // Marks the message read on the tuner.
    [[nodiscard]] virtual Future<void> updateReadFlag() = 0;
    [[nodiscard]] const DiscoveredDevice& tuner() const { return _tuner; }
    [[nodiscard]] const Calls& calls() const { return _calls; }
    // A reload hands the row its record again; the expanded flag stays.
    void setData(TunerMessageData data);

    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] double scale() const;
    [[nodiscard]] QFont headerFont() const;
    [[nodiscard]] QFont messageFont() const;
    [[nodiscard]] int textWidth(int width) const;
    [[nodiscard]] QString displayText() const;

    TunerMessageData _data;
    std::function<void()> _onUpdateReadFlag;
    DiscoveredDevice _tuner;
    Calls _calls;
    bool _expanded = false;
    bool _marking = false;
};

class EmmMailItem final : public TunerMessageItem {
    Q_OBJECT
  public:
    EmmMailItem(const dovur::v1::EmmMailProperty& mail, std::function<void()> onUpdateReadFlag,
                DiscoveredDevice tuner, Calls calls, QWidget* parent = nullptr);
    [[nodiscard]] const dovur::v1::EmmMailProperty& record() const { return _mail; }
    void setRecord(const dovur::v1::EmmMailProperty& mail);
    [[nodiscard]] static TunerMessageData toData(const dovur::v1::EmmMailProperty& mail);

  protected:
    [[nodiscard]] Future<void> updateReadFlag() override;

  private:
    dovur::v1::EmmMailProperty _mail;
};

class ReceiverMessageItem final : public TunerMessageItem {
    Q_OBJECT
  public:
    ReceiverMessageItem(const dovur::v1::ReceiverMessageProperty& message,
                        std::function<void()> onUpdateReadFlag, DiscoveredDevice tuner, Calls calls,
                        QWidget* parent = nullptr);
    [[nodiscard]] const dovur::v1::ReceiverMessageProperty& record() const { return _message; }
    void setRecord(const dovur::v1::ReceiverMessageProperty& message);
    [[nodiscard]] static TunerMessageData toData(const dovur::v1::ReceiverMessageProperty& message);

  protected:
    [[nodiscard]] Future<void> updateReadFlag() override;

  private:
    dovur::v1::ReceiverMessageProperty _message;
};

}  // namespace korvane::settings

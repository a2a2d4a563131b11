#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace korvane::host {

// The line between two instances of the app that share a data folder: the one that holds
// the folder listens on a local socket named after it, and a second one, started on the
// same folder, asks it to bring its window forward instead of starting a second app over
// the same files.
//
// The socket lives in the user's runtime folder when there is one (owner-only by the
// desktop's rules), else in the temporary folder, open to its owner only.
class InstanceChannel final : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(const QString& dataDirectory, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's name for a data folder: the same for every spelling of one path.
    [[nodiscard]] static QString serverNameFor(const QString& dataDirectory);
    [[nodiscard]] QString serverName() const { return _name; }

    // Asks the instance that holds the folder to come forward. True only when one answered
    // within `timeout`; a socket left behind by an instance that died answers nothing.
    // Blocks for at most twice `timeout` (start-up calls it before the event loop runs).
    bool poke(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    // Starts answering pokes with `raiseRequested`. Call it only while holding the folder
    // (the database lock): that is what makes a socket already under the name a leftover of
    // an instance that died, which is then removed. False when the socket cannot be made.
    bool listen();
    [[nodiscard]] bool isListening() const;

    // Connections held at once; at the cap the oldest is closed for a new one, so that
    // connections that say nothing can never keep a poke out.
    static constexpr int kMaxConnections = 8;
    // A connection whose request has not come whole by then is closed.
    static constexpr int kIdleLimitMs = 2000;
    [[nodiscard]] int connectionCount() const;

  signals:
    // A second instance was started on this folder.
    void raiseRequested();

  private:
    void _onConnection();

    QString _name;
    std::unique_ptr<QLocalServer> _server;
    std::deque<QPointer<QLocalSocket>> _open;  // oldest first
};

}  // namespace korvane::host

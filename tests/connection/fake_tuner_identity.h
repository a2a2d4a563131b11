#pragma once

// A stand-in for the tuner protocol's device-information call, answering as a tuner would:
// the model, version and serial of the tuner at an address, or the wrapper's failure reply
// (result code 0x1234, serial "dummy-serial") for an address where no tuner answers.

#include "connection/tuner_identity_probe.h"

#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace korvane::test {

class FakeTunerIdentity final : public TunerIdentityProbe {
  public:
    struct Tuner {
        QString model = QStringLiteral("KRV-100");
        QString serial;
        QString version = QStringLiteral("10.0.35");
    };

    void setTuner(const QString& host, const QString& serial,
                  const QString& version = QStringLiteral("10.0.35")) {
        _tuners.insert(host, Tuner{QStringLiteral("KRV-100"), serial, version});
    }
    void removeTuner(const QString& host) { _tuners.remove(host); }
    void setDelayMs(int ms) { _delayMs = ms; }
    [[nodiscard]] const QStringList& asked() const { return _asked; }

    void getDeviceInfo(const QString& tunerAddress, Done done) override {
        _asked.append(tunerAddress);
        dovur::v1::XKrcGetDeviceInfo reply;
        const QString host = QUrl(tunerAddress).host();
        if (auto it = _tuners.constFind(host); it != _tuners.constEnd()) {
            reply.set_resultcode(0);
            reply.set_model(it->model.toStdString());
            reply.set_version(it->version.toStdString());
            reply.set_serial(it->serial.toStdString());
        } else {
            reply.set_resultcode(0x1234);
            reply.set_model("dummy");
            reply.set_version("0.0");
            reply.set_serial("dummy-serial");
        }
        QTimer::singleShot(_delayMs, [done = std::move(done), reply] { done(reply); });
    }

  private:
    QHash<QString, Tuner> _tuners;
    QStringList _asked;
    int _delayMs = 5;
};

}  // namespace korvane::test

#include "host/device_methods.h"

#include <QHostInfo>

namespace korvane::host {

QString LinuxDeviceMethods::getDeviceName() { return QHostInfo::localHostName(); }

}  // namespace korvane::host

#pragma once

#include "services/common/IdResult.h"

#include <QList>
#include <QString>

namespace tolmo {
class Database;

// One on/off switch of the settings screen.
struct SettingSwitch {
    QString key;
    QString title;
    bool on = false;
};

// The company's key and value store and its six switches. Switches hold "1"
// or "0"; any other value counts as off here.
class SettingsService {
public:
    SettingsService(const Database &db, QString user);

    // The six switches in the order of the settings screen.
    QList<SettingSwitch> settings() const;
    // The default when the key has no row; otherwise on exactly for "1".
    bool isOn(const QString &key, bool defaultValue) const;
    IdResult set(const QString &key, bool on) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo

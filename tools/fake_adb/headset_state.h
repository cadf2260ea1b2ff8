#pragma once
// The simulated headset's state file: read whole, changed under a lock file
// and replaced in one rename, so that children running at once never see a
// half-written state.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace fake_adb {

// Reads the state; throws std::runtime_error when the file is missing or is
// not a JSON object.
QJsonObject read_state(const QString& file);

// Reads, changes and writes back the state while holding the state's lock.
void update_state(const QString& file, const std::function<void(QJsonObject&)>& change);

}  // namespace fake_adb

#pragma once
// The simulated headset's state file: read whole, changed under a lock file
// and replaced in one rename, so that children running at once never see a
// half-written state.

#include <QJsonObject>
#include <QString>

#include <filesystem>
#include <functional>

namespace fake_adb {

// Reads the state; throws std::runtime_error when the file is missing or is
// not a JSON object.
QJsonObject read_state(const QString& file);

// Runs `work` while holding the state's lock.
void with_state_lock(const QString& file, const std::function<void()>& work);

// Reads, changes and writes back the state while holding the state's lock;
// a change that leaves the state as it was writes nothing.
void update_state(const QString& file, const std::function<void(QJsonObject&)>& change);

// The path that the state holds under `key`; a relative one is taken from the
// state file's folder, so that a headset folder can be moved whole. Empty
// when the key is missing or empty.
std::filesystem::path state_path(const QString& file, const QJsonObject& state, const char* key);

}  // namespace fake_adb

#pragma once
// The argument vectors the tool must issue, written out whole and without
// adb's own path in front; "@apk" and "@temp" stand for the package file and
// the pull's destination.

#include "support/fake_headset.h"

#include <initializer_list>
#include <vector>

namespace zarvo::test {

using Calls = std::vector<Args>;

inline const Args list_packages{"shell", "pm list packages"};
inline const Args get_model{"shell", "getprop ro.product.model"};
inline const Args get_serial{"shell", "getprop sys.nv.serialno"};
inline const Args get_version{"shell", "getprop ro.build.custom.internal.id"};
inline const Args record_on{"shell", "setprop persist.sys.metricstool.recordCSV true"};
inline const Args install{"install", "@apk"};
inline const Args list_services{"shell", "dumpsys activity services | grep \"com.zarvo.vraio.metricstool.server\""};
inline const Args start_service{"shell",
                                "am startservice -n com.zarvo.vraio.metricstool.server/"
                                "com.zarvo.vraio.metricstool.service.MetricsToolService"};
inline const Args pull_temp{"pull", "/sdcard/Performance", "@temp"};
inline const Args list_running{"shell", "dumpsys activity activities | grep Run"};
inline const Args read_markers{"logcat", "-d", "-v", "epoch", "-s", "ZarvoMarker:I"};

inline Calls join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The check sequence of a ready headset, then the pull or the running query.
inline const Calls identity{get_model, get_serial, get_version, record_on};
inline const Calls ready_pull = join({{list_packages}, identity, {list_services, pull_temp}});
inline const Calls ready_running = join({{list_packages}, identity, {list_services, list_running}});

// `calls` with adb's path put first and the placeholders filled in.
inline Calls expand(const Calls& calls, const std::string& adb, const std::string& apk, const std::string& temp)
{
    Calls full;
    for (const auto& call : calls) {
        Args args{adb};
        for (const auto& arg : call)
            args.push_back(arg == "@temp" ? temp : arg == "@apk" ? apk : arg);
        full.push_back(std::move(args));
    }
    return full;
}

}  // namespace zarvo::test

/*
 * Checks the device record: the defaults of a fresh record, what reset clears and what it keeps,
 * that get_device returns one shared instance, and that a text field read on one thread while
 * another thread keeps replacing it yields only whole values.
 */
#include "Common/zarvo_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zarvo {
namespace {

// The status numbers are the record's interface to its readers.
static_assert(static_cast<int>(ZARVO_DEVICE_STATUS::Connected) == 1);
static_assert(static_cast<int>(ZARVO_DEVICE_STATUS::Disconnected) == 2);

// A fresh record is disconnected and empty; reset empties the texts again
// and keeps the status and the version.
TEST(DeviceRecord, ResetKeepsStatusAndVersion)
{
    ZarvoDevice device;
    EXPECT_EQ(device.device_connect_status, ZARVO_DEVICE_STATUS::Disconnected);
    EXPECT_EQ(to_string(device.device_connect_status), "Disconnected");
    EXPECT_EQ(device.device_name.get(), "");
    EXPECT_EQ(device.device_serial_number.get(), "");
    EXPECT_EQ(device.device_system_version.get(), "");
    EXPECT_EQ(device.tools_version, "1.1.0");

    device.device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    device.device_name.set("Zarvo 4");
    device.device_serial_number.set("PA7L10MGF5040064");
    device.device_system_version.set("5.7.1");
    // Only the three texts are emptied; the Connected status set just above survives the call.
    device.reset();
    EXPECT_EQ(device.device_connect_status, ZARVO_DEVICE_STATUS::Connected);
    EXPECT_EQ(to_string(device.device_connect_status), "Connected");
    EXPECT_EQ(device.device_name.get(), "");
    EXPECT_EQ(device.device_serial_number.get(), "");
    EXPECT_EQ(device.device_system_version.get(), "");
    EXPECT_EQ(device.tools_version, "1.1.0");
}

TEST(DeviceRecord, GetDeviceIsOneInstance)
{
    get_device().device_name.set("seen through the other");
    EXPECT_EQ(&get_device(), &get_device());
    EXPECT_EQ(get_device().device_name.get(), "seen through the other");
    // The instance is shared by every test in the process, so its name is emptied again before
    // other tests read it.
    get_device().reset();
}

TEST(DeviceRecord, ReadersNeverSeeATornText)
{
    ZarvoDevice device;
    const std::string a(4096, 'a'), b(4096, 'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            device.device_name.set(i % 2 ? a : b);
        stop = true;
    });
    while (!stop) {
        const auto seen = device.device_name.get();
        // Empty is accepted because the reader can run before the writer's first set.
        ASSERT_TRUE(seen.empty() || seen == a || seen == b);
    }
    writer.join();
}

}  // namespace
}  // namespace zarvo

#pragma once
// A fixture with the core services started as the program starts them: on a
// fresh home directory (its own user data directory and error log) and with
// the translator of the locale the test names.

#include "Common/zarvo_helper.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace zarvo::test {

// `Fixture` is the fixture the test builds on, for tests that need one of
// their own besides the core services.
template <typename Fixture>
class WithCoreServices : public Fixture {
protected:
    WithCoreServices() : WithCoreServices("en_US.UTF-8") {}
    explicit WithCoreServices(const char* locale) { restart_core_services(locale); }

    // Starts the services again in another locale, as a later run would.
    static void restart_core_services(const char* locale)
    {
        set_env("LC_ALL", locale);
        start_core_services();
    }

    // Made before the services start, so that they start on it.
    TempHome home;
};

using CoreServicesTest = WithCoreServices<testing::Test>;

}  // namespace zarvo::test

/*
 * Checks that system directories are built from the sysk.root property and created on request, and
 * that the device id has a default while its property is unset.
 */
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemDirs, LieBelowTheConfiguredRootAndExist) {
    fwktest::TempDir root;
    fwk::fwkProperties().SetStringForKey("sysk.root", root.Path());
    EXPECT_EQ(sysk::GetSystemDir(1), root.Path() + "/data");
    EXPECT_EQ(sysk::GetSystemDir(3), root.Path() + "/keys");
    // A number without a name of its own becomes "dir" plus the number.
    EXPECT_EQ(sysk::GetSystemDir(42), root.Path() + "/dir42");
    EXPECT_TRUE(fwk::cFile::Exists(root.Path() + "/keys"));
    fwk::fwkProperties().RemoveKey("sysk.root");
}

TEST(DeviceId, ComesFromItsProperty) {
    EXPECT_EQ(sysk::GetDeviceId(), "LCB0000000001");
    fwk::fwkProperties().SetStringForKey("device.id", "EDEV0001");
    EXPECT_EQ(sysk::GetDeviceId(), "EDEV0001");
    fwk::fwkProperties().RemoveKey("device.id");
}

} // namespace

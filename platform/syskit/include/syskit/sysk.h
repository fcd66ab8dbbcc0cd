#pragma once

#include <string>

// System directories, files and the device's identity.
namespace sysk {

// The system directories by number: 1 data (relay status files, resource
// database), 2 configuration, 3 keys, 4 logs, 5 backups. Each lies below the root
// folder named by the property "sysk.root" (default "/var/lib/loadcontrol") and is
// created on first use; the path has no closing "/". An unknown number gives
// "dir" and the number below the root.
std::string GetSystemDir(int number);
// The root folder of the system directories: the property "sysk.root", default
// "/var/lib/loadcontrol".
std::string GetRootDir();
// The device id: the property "device.id" (default "LCB0000000001").
std::string GetDeviceId();

void syskInit();
void syskDeinit();

} // namespace sysk
